#pragma once

// Where a view's page may go, and what the plug-in hears of its loads: a
// navigation under the origin waits for the plug-in's word, anything else is
// refused here; failed loads and a web process that ended are reported.

#include "../WireProtocol.h"

#include <webkit2/webkit2.h>

#include <cstdint>

namespace navigation
{
void watch (WebKitWebView* web);

// The plug-in's word on one navigation.
void answer (const wire::Message& message);

// Navigations of a view that closes are refused.
void cancelFor (std::uint32_t view);
} // namespace navigation
