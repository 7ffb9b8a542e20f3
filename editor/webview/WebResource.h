#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// One answer of the resource provider: the bytes, their MIME type and the
// HTTP status the web view shows the page (200 for embedded files; a remote
// service's own status is passed on).
struct WebResource
{
    std::vector<std::byte> data;
    juce::String mimeType;
    int status = 200;
};

// Called on the message thread with the request path after the provider root
// (query included). An empty optional answers "not found" (a 404 response).
using WebResourceProvider = std::function<std::optional<WebResource> (const juce::String& request)>;

// Answers one resource request; callable once, from any thread.
using WebResourceResponder = std::function<void (std::optional<WebResource>)>;

// A provider that may answer later (for example from a worker thread).
using AsyncWebResourceProvider = std::function<void (const juce::String& request, WebResourceResponder respond)>;
