/*
 * Wraps serveResource so the page markup gets the prelude and a test's driver spliced in after its
 * first "<head>". Every request is also passed to onRequest when one is given. Other answers,
 * including an empty one, go back as served.
 */
#include "DrivenPage.h"

#include "page/resources/ResourceProvider.h"

#include <atomic>
#include <cstring>

namespace
{
// Put before every driver: the tour would cover the page, so it counts as
// seen, and waitFor(find, everyMs) resolves with find's first truthy answer.
const char* const prelude = R"(<script>
localStorage.setItem("quillmere.tour.seen", "1");
const waitFor = (find, everyMs = 50) => new Promise((done) => {
  const poll = () => { const found = find(); if (found) done(found); else setTimeout(poll, everyMs); };
  poll();
});
</script>)";

std::optional<WebResource> withDriver (std::optional<WebResource> page, const char* driverScript)
{
    if (! page.has_value())
        return page;
    juce::String html (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (page->data.data())), page->data.size());
    // Only the first "<head>" is replaced; a page without one keeps its text unchanged.
    html = html.replaceFirstOccurrenceOf ("<head>", juce::String ("<head>") + prelude + driverScript);
    // The vector is sized to the new UTF-8 length before the copy, so the bytes fit exactly.
    page->data.resize (html.getNumBytesAsUTF8());
    std::memcpy (page->data.data(), html.toRawUTF8(), page->data.size());
    return page;
}
} // namespace

WebResourceProvider drivenPage (const char* driverScript, std::function<void (const juce::String& request)> onRequest)
{
    return [driverScript, onRequest] (const juce::String& request) -> std::optional<WebResource> {
        std::atomic<int> counted { 0 };
        auto answer = ::serveResource (request, counted);
        if (onRequest)
            onRequest (request);
        // The page is an empty request or plugin.html, with or without a leading slash.
        const bool markup = request.isEmpty() || request == "plugin.html" || request == "/plugin.html";
        return markup ? withDriver (std::move (answer), driverScript) : answer;
    };
}
