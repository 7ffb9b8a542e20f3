#include "ResourceProvider.h"

#include "NamedResources.h"
#include "RemoteFetch.h"

#include <utility>

#ifndef QUILLMERE_API_BASE_URL
#define QUILLMERE_API_BASE_URL ""
#endif
#ifndef QUILLMERE_UPDATE_MANIFEST_URL
#define QUILLMERE_UPDATE_MANIFEST_URL ""
#endif

namespace
{
const juce::String apiPrefix = "lumbroapi/";
const juce::String manifestPath = "lumbrodl/versions.json";

struct Request
{
    juce::String path;  // no leading "/", no query; "plugin.html" when empty
    juce::String query; // after the first "?"; empty when there is none
};

Request split (const juce::String& request)
{
    Request r;
    const int q = request.indexOfChar ('?');
    r.path = q < 0 ? request : request.substring (0, q);
    r.query = q < 0 ? juce::String() : request.substring (q + 1);

    int slashes = 0;
    while (slashes < r.path.length() && r.path[slashes] == '/')
        ++slashes;
    r.path = r.path.substring (slashes);

    if (r.path.isEmpty())
        r.path = "plugin.html";
    return r;
}

// Release and asset ids: letters, digits, '-' and '_'. Nothing that could
// climb out of the API's path ("..") or smuggle a slash in encoded form.
bool isSafeId (const juce::String& id)
{
    return id.isNotEmpty()
           && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

// A query is passed on untouched, so it may hold only what a URL's query may
// hold; a space, '#', a quote or a line break would change the request itself.
bool isSafeQuery (const juce::String& query)
{
    return query.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "-._~!$&'()*+,;=:@/?%");
}

// The API paths the page uses: "releases", "releases/<id>" and
// "assets/<id>/preview-audio". Anything else under "lumbroapi/" is refused.
bool isDocumentedApiPath (const juce::String& rest)
{
    if (rest == "releases")
        return true;
    if (rest.startsWith ("releases/"))
        return isSafeId (rest.substring (9));

    const juce::String tail = "/preview-audio";
    if (rest.startsWith ("assets/") && rest.endsWith (tail))
        return isSafeId (rest.substring (7, rest.length() - tail.length()));
    return false;
}

std::optional<WebResource> serveApi (const Request& r, const RemoteServices& remote)
{
    const auto rest = r.path.substring (apiPrefix.length());
    if (remote.apiBaseUrl.isEmpty() || ! isDocumentedApiPath (rest) || ! isSafeQuery (r.query))
        return std::nullopt;

    auto url = remote.apiBaseUrl + rest;
    if (r.query.isNotEmpty())
        url << "?" << r.query;
    else if (rest == "releases")
        url << "?limit=200";

    const auto mime = r.path.contains ("preview-audio") ? "audio/mpeg" : "application/json";
    return fetchRemote (url, mime, remote);
}

std::optional<WebResource> serveEmbedded (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf ("/", false, false);

    for (int i = 0; i < PageResources::namedResourceListSize; ++i)
    {
        const char* resourceName = PageResources::namedResourceList[i];
        const char* fileName = PageResources::getNamedResourceFileName (resourceName);
        if (fileName == nullptr || name != juce::String::fromUTF8 (fileName))
            continue;

        int size = 0;
        const char* data = PageResources::getNamedResource (resourceName, size);
        if (data == nullptr)
            return std::nullopt;

        const auto* bytes = reinterpret_cast<const std::byte*> (data);
        return WebResource { std::vector<std::byte> (bytes, bytes + size), getMimeType (name), 200 };
    }
    return std::nullopt;
}
} // namespace

RemoteServices RemoteServices::fromBuildSettings()
{
    RemoteServices r;
    r.apiBaseUrl = QUILLMERE_API_BASE_URL;
    r.updateManifestUrl = QUILLMERE_UPDATE_MANIFEST_URL;
    return r;
}

juce::String getMimeType (const juce::String& fileName)
{
    static const std::pair<const char*, const char*> table[] = {
        { ".html", "text/html" },
        { ".js", "text/javascript" },
        { ".css", "text/css" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".woff2", "font/woff2" },
        { ".wav", "audio/wav" },
        { ".json", "application/json" },
    };

    for (const auto& [ending, type] : table)
        if (fileName.endsWith (ending))
            return type;
    return "application/octet-stream";
}

bool isRemoteResourcePath (const juce::String& request)
{
    const auto r = split (request);
    return r.path.startsWith (apiPrefix) || r.path == manifestPath;
}

std::optional<WebResource> serveResource (const juce::String& request, std::atomic<int>& resourcesServed)
{
    static const RemoteServices remote = RemoteServices::fromBuildSettings();
    return serveResource (request, resourcesServed, remote);
}

std::optional<WebResource> serveResource (const juce::String& request, std::atomic<int>& resourcesServed,
                                          const RemoteServices& remote)
{
    resourcesServed.fetch_add (1);
    const auto r = split (request);

    if (r.path.startsWith (apiPrefix))
        return serveApi (r, remote);

    if (r.path == manifestPath)
    {
        // The manifest's address is fixed; the page's query is not passed on.
        if (remote.updateManifestUrl.isEmpty())
            return std::nullopt;
        return fetchRemote (remote.updateManifestUrl, "application/json", remote);
    }

    return serveEmbedded (r.path);
}
