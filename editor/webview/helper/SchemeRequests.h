#pragma once

// The custom scheme every page and resource lives under. Each request goes to
// the plug-in, which answers it later by its id.

#include "../WireProtocol.h"

#include <webkit2/webkit2.h>

#include <cstdint>

namespace schemeRequests
{
inline constexpr const char* origin = "quillmere://app/";

// True for the origin itself and anything under it.
bool isUnderOrigin (const char* uri);

void registerOn (WebKitWebContext* context);

// The plug-in's answer to one request.
void answer (wire::Message& message);

// Requests of a view that closes are answered "not found".
void cancelFor (std::uint32_t view);
} // namespace schemeRequests
