#pragma once

#include "editor/webview/WebResource.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>

// Where the page's two remote path families are sent, and how much of an
// answer is accepted. An empty address means that service is not set up: its
// paths give no resource at once, as an unreachable service would.
struct RemoteServices
{
    juce::String apiBaseUrl;        // ends in "/"; "lumbroapi/..." paths follow it
    juce::String updateManifestUrl; // the whole address of versions.json

    int connectionTimeoutMs = 8000;
    int maxRedirects = 5;
    int64_t maxBodyBytes = 32 * 1024 * 1024;
    int maxTotalMs = 30000; // connecting and reading, all told

    // The addresses fixed by the build settings QUILLMERE_API_BASE_URL and
    // QUILLMERE_UPDATE_MANIFEST_URL.
    static RemoteServices fromBuildSettings();
};

// MIME type by the file name's ending (case-sensitive); "application/octet-stream"
// for anything not in the table.
juce::String getMimeType (const juce::String& fileName);

// True when the request goes to one of the remote services (its path begins
// "lumbroapi/" or is "lumbrodl/versions.json"): those may block for seconds
// and belong on a worker thread; every other request is answered at once.
bool isRemoteResourcePath (const juce::String& request);

// Answers one request of the page: the request is the URL text after the
// provider root, query included, with or without leading "/". Embedded files
// are found by the last path component ("plugin.html" for an empty path);
// remote requests are forwarded only in their documented shapes. Counts every
// request in resourcesServed, answered or not.
std::optional<WebResource> serveResource (const juce::String& request, std::atomic<int>& resourcesServed);

std::optional<WebResource> serveResource (const juce::String& request, std::atomic<int>& resourcesServed,
                                          const RemoteServices& remote);
