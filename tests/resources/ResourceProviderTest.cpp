/*
 * Tests how the page's resources are served: serveResource turns a request path into an embedded
 * file, chosen by its last path component, or into a call to one of two remote families, and
 * returns no value for anything else. Small helpers turn embedded resources and strings into byte
 * vectors, so served bodies compare with one EXPECT_EQ, and serve() gives each call its own
 * counter. The RemoteServicesTest fixture runs a local FixtureServer. answerNextWith sets its
 * reply under a lock, and services() points both remote URLs at the server, so a test can check
 * which target each request reached. Other tests cover MIME types, counting, limits and
 * unreachable or non-web addresses.
 */
#include "FixtureServer.h"
#include "page/resources/NamedResources.h"
#include "page/resources/ResourceProvider.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PageResources;

namespace
{
// Copies `size` bytes starting at `data` into a byte vector, the one form that embedded files,
// strings and served bodies are compared in.
std::vector<std::byte> bytesOf (const char* data, size_t size)
{
    const auto* b = reinterpret_cast<const std::byte*> (data);
    return { b, b + size };
}

// Uses the UTF-8 byte count, not the character count, so a string with non-ASCII text still gives
// all of its bytes.
std::vector<std::byte> bytesOf (const juce::String& s) { return bytesOf (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

// getNamedResource reports the length through its int out-parameter, and the pointer and that
// length together give the resource's bytes.
std::vector<std::byte> embedded (const char* resourceName)
{
    int size = 0;
    const char* data = getNamedResource (resourceName, size);
    return bytesOf (data, (size_t) size);
}

// Each call starts its own counter at zero, so tests that don't check counting need not keep one.
// The default RemoteServices is unset, which the tests further down treat as offline.
std::optional<WebResource> serve (const juce::String& request, const RemoteServices& remote = {})
{
    std::atomic<int> counter { 0 };
    return serveResource (request, counter, remote);
}
} // namespace

TEST (MimeTypes, ByEndingCaseSensitiveFirstMatch)
{
    // The cases show that matching is by ending and case-sensitive: "PLUGIN.HTML" and "f.woff"
    // fall back to application/octet-stream, and "a.js.map" is judged by its last ending, not by
    // the ".js" inside it.
    const std::pair<const char*, const char*> cases[] = {
        { "plugin.html", "text/html" },
        { "a-12345678.js", "text/javascript" },
        { "a.css", "text/css" },
        { "logo.svg", "image/svg+xml" },
        { "logo.png", "image/png" },
        { "f.woff2", "font/woff2" },
        { "loop.wav", "audio/wav" },
        { "versions.json", "application/json" },
        { "PLUGIN.HTML", "application/octet-stream" },
        { "f.woff", "application/octet-stream" },
        { "a.js.map", "application/octet-stream" },
        { "", "application/octet-stream" },
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ (getMimeType (name), juce::String (type)) << name;
}

TEST (EmbeddedFiles, EmptyPathAndSlashesServeTheMarkup)
{
    // A path made only of slashes, or only of a query, resolves to the markup resource
    // plugin_html.
    for (const char* request : { "", "/", "///", "?x=1", "/?x=1" })
    {
        const auto r = serve (request);
        ASSERT_TRUE (r.has_value()) << request;
        EXPECT_EQ (r->mimeType, "text/html") << request;
        EXPECT_EQ (r->status, 200);
        EXPECT_EQ (r->data, embedded ("plugin_html")) << request;
    }
}

TEST (EmbeddedFiles, EveryFileIsServedByItsLastPathComponentWhateverTheFolderOrQuery)
{
    // resourceFileNames[i] and namedResourceList[i] are parallel: the first is the name a request
    // uses and the second is the key that getNamedResource looks up.
    for (int i = 0; i < namedResourceListSize; ++i)
    {
        const juce::String file = resourceFileNames[i];
        const auto expected = embedded (namedResourceList[i]);

        // The four shapes are bare, rooted, inside a folder, and deep with a query. All of them
        // must give the same bytes, so only the last component counts and the query is dropped.
        for (const auto& request : { file, "/" + file, "assets/" + file, "/x/y/" + file + "?v=2&a=b" })
        {
            const auto r = serve (request);
            ASSERT_TRUE (r.has_value()) << request;
            EXPECT_EQ (r->mimeType, getMimeType (file)) << request;
            EXPECT_EQ (r->data, expected) << request;
        }
    }
}

TEST (EmbeddedFiles, NamesThatMatchNoFileGiveNothing)
{
    // Wrong case, a missing or extra ending, a trailing slash, the resource key itself, and remote
    // prefixes in the wrong case or with an extra segment must all give no value.
    for (const char* request : { "PLUGIN.HTML", "Plugin.html", "plugin.htm", "plugin", "plugin.html/", "plugin_html",
                                 "LUMBROAPI/releases", "Lumbrodl/versions.json", "lumbrodl/versions.json/x" })
        EXPECT_FALSE (serve (request).has_value()) << request;
}

TEST (ResourceCounter, EveryRequestCountsAnsweredOrNot)
{
    std::atomic<int> counter { 0 };
    const RemoteServices offline;
    // Five calls are made: found, not found, remote with no services set, a dot segment, and the
    // manifest. Each one adds one, whether or not it is answered.
    serveResource ("", counter, offline);
    serveResource ("nothing.here", counter, offline);
    serveResource ("lumbroapi/releases", counter, offline);
    serveResource ("lumbroapi/../x", counter, offline);
    serveResource ("lumbrodl/versions.json", counter, offline);
    EXPECT_EQ (counter.load(), 5);
}

TEST (RemotePaths, TheTwoFamiliesAreTheRemoteOnes)
{
    // A path is remote only when the family name comes first, after at most a leading slash, in
    // lower case. Under lumbrodl only the manifest counts, with or without a query.
    const std::pair<const char*, bool> cases[] = {
        { "lumbroapi/releases", true },
        { "/lumbroapi/assets/a/preview-audio", true },
        { "lumbroapi/anything", true },
        { "lumbrodl/versions.json?t=1", true },
        { "lumbrodl/other.json", false },
        { "LUMBROAPI/releases", false },
        { "assets/lumbroapi/releases", false },
        { "", false },
        { "plugin.html", false },
    };
    for (const auto& [request, remote] : cases)
        EXPECT_EQ (isRemoteResourcePath (request), remote) << request;
}

TEST (RemotePaths, UnsetServicesAnswerAsIfOffline)
{
    // With an unset RemoteServices, even well-formed remote requests give no value.
    for (const char* request : { "lumbroapi/releases", "lumbroapi/assets/a1/preview-audio", "lumbrodl/versions.json" })
        EXPECT_FALSE (serve (request).has_value()) << request;
}

TEST (ResourceCounter, TheBuildSettingsProviderCountsAndServesToo)
{
    std::atomic<int> counter { 0 };
    // The call without a RemoteServices argument still serves the markup and still counts, once.
    const auto r = serveResource ("/", counter);
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (r->mimeType, "text/html");
    EXPECT_EQ (counter.load(), 1);
}

class RemoteServicesTest : public ::testing::Test
{
protected:
    // Sets the reply for every following request except the redirect target. The lock matches the
    // one the server's callback takes when it copies `next`.
    void answerNextWith (const FixtureReply& reply)
    {
        const juce::ScopedLock sl (replyLock);
        next = reply;
    }

    juce::CriticalSection replyLock;
    FixtureReply next; // an empty body answers "answer for <target>"
    // "/api/releases/moved" always answers with a 302 to "/api/releases/landed", which drives
    // RedirectsAreFollowed. Every other target gets a copy of `next`, so a set reply holds for all
    // later requests.
    FixtureServer server { [this] (const juce::String& target) {
        if (target == "/api/releases/moved")
            return FixtureReply { 302, {}, "Location: /api/releases/landed\r\n" };

        const juce::ScopedLock sl (replyLock);
        auto reply = next;
        if (reply.body.isEmpty())
            reply.body = "answer for " + target;
        return reply;
    } };

    // API requests go below "api/" on the fixture server, and the manifest goes to
    // "dl/download/versions.json". The expected targets in the next test begin with these paths.
    RemoteServices services() const
    {
        RemoteServices r;
        r.apiBaseUrl = server.baseUrl() + "api/";
        r.updateManifestUrl = server.baseUrl() + "dl/download/versions.json";
        return r;
    }
};

TEST_F (RemoteServicesTest, DocumentedShapesReachTheServiceAsWritten)
{
    struct Case
    {
        const char* request;
        const char* target;
        const char* mime;
    };
    // Each case is the request, the target the server must see, and the MIME type. A bare
    // "releases" gains "?limit=200", a given query passes through with its escapes, preview-audio
    // answers as audio/mpeg, and the manifest's query is dropped.
    const Case cases[] = {
        { "lumbroapi/releases", "/api/releases?limit=200", "application/json" },
        { "/lumbroapi/releases?page=2&q=a%20b", "/api/releases?page=2&q=a%20b", "application/json" },
        { "lumbroapi/releases/rel-12_x", "/api/releases/rel-12_x", "application/json" },
        { "lumbroapi/releases/r1?full=1", "/api/releases/r1?full=1", "application/json" },
        { "lumbroapi/assets/A7-b_9/preview-audio", "/api/assets/A7-b_9/preview-audio", "audio/mpeg" },
        { "lumbroapi/releases/preview-audio", "/api/releases/preview-audio", "audio/mpeg" },
        { "lumbrodl/versions.json", "/dl/download/versions.json", "application/json" },
        { "lumbrodl/versions.json?t=5", "/dl/download/versions.json", "application/json" },
    };

    for (const auto& c : cases)
    {
        // Counting the targets before and after shows that each request makes exactly one call to
        // the server.
        const auto before = server.targets().size();
        const auto r = serve (c.request, services());
        ASSERT_TRUE (r.has_value()) << c.request;
        EXPECT_EQ (r->status, 200);
        EXPECT_EQ (r->mimeType, c.mime) << c.request;
        EXPECT_EQ (r->data, bytesOf ("answer for " + juce::String (c.target))) << c.request;
        ASSERT_EQ (server.targets().size(), before + 1);
        EXPECT_EQ (server.targets().back(), c.target);
    }
}

TEST_F (RemoteServicesTest, TheServiceStatusAndBodyArePassedOn)
{
    // Error statuses do not become an empty result: the status and the body reach the page as the
    // server sent them.
    for (int status : { 404, 500, 503 })
    {
        const juce::String body = "{\"error\":" + juce::String (status) + "}";
        answerNextWith ({ status, body });
        const auto r = serve ("lumbroapi/releases/missing", services());
        ASSERT_TRUE (r.has_value()) << status;
        EXPECT_EQ (r->status, status);
        EXPECT_EQ (r->mimeType, "application/json");
        EXPECT_EQ (r->data, bytesOf (body));
    }
}

TEST_F (RemoteServicesTest, RedirectsAreFollowed)
{
    const auto r = serve ("lumbroapi/releases/moved", services());
    ASSERT_TRUE (r.has_value());
    // The body names the landed path, which shows that the second request, not the 302, supplied
    // the data.
    EXPECT_EQ (r->data, bytesOf ("answer for /api/releases/landed"));
}

TEST_F (RemoteServicesTest, UndocumentedShapesNeverReachTheService)
{
    // The refused shapes cover empty or trailing segments, dot segments, escaped slashes and dots,
    // extra depth, spaces, unknown or wrong-case families, and queries holding a space, '#', CR LF
    // or a quote.
    const char* refused[] = {
        "lumbroapi/",
        "lumbroapi/releases/",
        "lumbroapi/releases/..",
        "lumbroapi/releases/../../etc/passwd",
        "lumbroapi/releases/a/b",
        "lumbroapi/releases/a%2Fb",
        "lumbroapi/releases/a.b",
        "lumbroapi/releases/a b",
        "lumbroapi/assets/x",
        "lumbroapi/assets/x/other",
        "lumbroapi/assets//preview-audio",
        "lumbroapi/assets/a/b/preview-audio",
        "lumbroapi/assets/%2e%2e/preview-audio",
        "lumbroapi/foo",
        "lumbroapi/Releases",
        "lumbroapi//releases",
        "lumbroapi/releases?a b",
        "lumbroapi/releases?a#b",
        "lumbroapi/releases?x\r\nHost: elsewhere",
        "lumbroapi/releases?\"",
    };
    for (const char* request : refused)
        EXPECT_FALSE (serve (request, services()).has_value()) << request;
    // No target was recorded, so each refusal happened before any connection was made.
    EXPECT_TRUE (server.targets().empty());
}

TEST_F (RemoteServicesTest, OversizedCutOffOrEndlessAnswersGiveNothing)
{
    auto limited = services();
    limited.maxBodyBytes = 1000;
    limited.maxTotalMs = 1000;
    const juce::String big = juce::String::repeatedString ("x", 2000);

    // A body of exactly maxBodyBytes (1000 bytes) is still served. The big body below, at 2000
    // bytes, is twice the limit.
    answerNextWith ({ 200, juce::String::repeatedString ("w", 1000) });
    EXPECT_TRUE (serve ("lumbroapi/releases", limited).has_value()) << "exactly at the size limit";

    // The stalling answer goes last: the one-connection service is busy until it ends.
    struct Case
    {
        const char* what;
        FixtureReply reply;
    };
    // The four replies are declared too long, too long with no length, cut short before their
    // declared length, and stalled 3000 ms against a 1000 ms maxTotalMs. Each must give no value.
    const Case cases[] = {
        { "declared too long", { 200, big } },
        { "too long without a length", { 200, big, {}, -2 } },
        { "cut off before its length", { 200, juce::String::repeatedString ("y", 100), {}, -1, 50 } },
        { "stalls past the time limit", { 200, juce::String::repeatedString ("z", 100), {}, -1, -1, 3000 } },
    };
    for (const auto& c : cases)
    {
        answerNextWith (c.reply);
        EXPECT_FALSE (serve ("lumbroapi/releases", limited).has_value()) << c.what;
    }
}

TEST (RemoteFailures, UnreachableOrNonWebAddressesGiveNothing)
{
    // Binding a listener to port 0 takes a free port. Leaving the block closes the listener, so
    // connections to that port are then refused.
    int closedPort = 0;
    {
        juce::StreamingSocket s;
        s.createListener (0, "127.0.0.1");
        closedPort = s.getBoundPort();
    }

    RemoteServices unreachable;
    unreachable.apiBaseUrl = "http://127.0.0.1:" + juce::String (closedPort) + "/";
    unreachable.updateManifestUrl = unreachable.apiBaseUrl + "versions.json";
    EXPECT_FALSE (serve ("lumbroapi/releases", unreachable).has_value());
    EXPECT_FALSE (serve ("lumbrodl/versions.json", unreachable).has_value());

    const auto file = juce::File::createTempFile (".json");
    file.replaceWithText ("{\"quillmere\":\"9.9.9\"}");
    RemoteServices local;
    // A file URL as the manifest address must not be read, because only web addresses are fetched.
    local.updateManifestUrl = juce::URL (file).toString (false);
    EXPECT_FALSE (serve ("lumbrodl/versions.json", local).has_value()) << "the disk is never served";
    file.deleteFile();
}
