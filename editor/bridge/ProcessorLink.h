#pragma once

#include "PageBridge.h"

class QuillmereProcessor;

// The bridge's view of the real processor. The processor outlives the editor
// that owns the bridge, so the callbacks hold it by reference.
BridgeProcessor bindProcessor (QuillmereProcessor& processor);
