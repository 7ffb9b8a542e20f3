#pragma once

#include "editor/webview/WebResource.h"

#include <functional>

// The embedded page with a test's driver script put at the top of its head,
// so the script runs before the page's own. Before it, the tour is marked as
// seen and `waitFor(find, everyMs = 50)` is defined: a promise of find's
// first truthy answer. Every other file is served as is; `onRequest`, when
// given, sees each request first.
WebResourceProvider drivenPage (const char* driverScript,
                                std::function<void (const juce::String& request)> onRequest = {});
