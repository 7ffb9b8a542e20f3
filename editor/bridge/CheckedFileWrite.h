#pragma once

#include <juce_core/juce_core.h>

// Replaces a file's content by way of a hidden temporary file beside it
// (".<name>_temp<hex><extension>"): the bytes are written, flushed to the
// disk and read back whole before the temporary file takes the target's
// place. On any failure (a full disk, a folder that cannot be written) the
// temporary file is removed and the target stays exactly as it was. A target
// that exists keeps its permissions.
bool writeFileChecked (const juce::File& target, const void* data, size_t size);
