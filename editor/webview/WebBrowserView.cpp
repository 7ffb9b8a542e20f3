#include "WebBrowserView.h"

#include "HelperConnection.h"
#include "FieldLog.h"
#include "JsonText.h"
#include "RandomToken.h"
#include "X11Support.h"

#include <algorithm>

namespace
{
// A dropped WAV larger than this is not handed to the page.
constexpr juce::int64 maxDroppedFileBytes = 128 * 1024 * 1024;

// A page message at least this long is parsed off the message thread: the
// longest WAV file a loop may bring (48 MB of base64) would hold it for most
// of a second. A starter loop's (under 5 MB, about 10 ms) is parsed at once,
// which spares it two hand-overs between threads before it is heard.
constexpr std::size_t parseOffThreadBytes = 8 << 20;

juce::ThreadPool& pageMessageParser()
{
    static juce::ThreadPool pool (1);
    return pool;
}

// The page posts {"eventId", "payload"}; anything else is not ours. Text
// JUCE's parser cannot read safely (deep nesting, numbers it overflows on)
// is refused before it runs. Any thread; void when refused.
juce::var parsePageMessage (const std::string& json)
{
    return jsonText::parseChecked (json, WebBrowserView::maxPageMessageDepth);
}

// Where the page's last background is kept, beside WebKit's own data.
juce::File backgroundFile (const juce::File& dataFolder)
{
    return dataFolder.getChildFile ("page-background");
}

// "#rrggbb" only: the text comes from the page.
std::optional<juce::Colour> parseBackground (const juce::String& text)
{
    const auto t = text.trim();

    if (t.length() != 7 || ! t.startsWithChar ('#') || ! t.substring (1).containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    return juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) t.substring (1).getHexValue32()));
}

struct RememberedBackground
{
    juce::String folder;
    std::optional<juce::Colour> colour;
};

RememberedBackground& remembered()
{
    static RememberedBackground r;
    return r;
}

// Embeddings waiting for the message thread's queue to pass them.
std::vector<juce::XEmbedComponent*>& retiredEmbeddings()
{
    static std::vector<juce::XEmbedComponent*> retired;
    return retired;
}

// JUCE's embedding answers each reconfiguration of the embedded window with a
// call posted to the message thread that holds the embedding itself; such a
// call still queued when the embedding is deleted runs on freed memory. So the
// embedding is deleted only after every call queued before it has run.
void retireEmbedding (std::unique_ptr<juce::XEmbedComponent> embed)
{
    if (embed == nullptr)
        return;

    withXErrorsIgnored ([&embed] {
        embed->removeClient();

        if (auto* parent = embed->getParentComponent())
            parent->removeChildComponent (embed.get());
    });

    auto* retiring = embed.release();
    retiredEmbeddings().push_back (retiring);

    const bool queued = juce::MessageManager::callAsync ([retiring] {
        auto& retired = retiredEmbeddings();
        retired.erase (std::remove (retired.begin(), retired.end(), retiring), retired.end());
        withXErrorsIgnored ([retiring] { delete retiring; });
    });

    // Without a queue nothing can be pending.
    if (! queued)
    {
        auto& retired = retiredEmbeddings();
        retired.erase (std::remove (retired.begin(), retired.end(), retiring), retired.end());
        withXErrorsIgnored ([retiring] { delete retiring; });
    }
}

} // namespace

//==============================================================================
WebBrowserView::Options WebBrowserView::Options::withResourceProvider (WebResourceProvider p) const
{
    auto copy = *this;
    copy.provider = [p = std::move (p)] (const juce::String& request, WebResourceResponder respond) {
        respond (p != nullptr ? p (request) : std::nullopt);
    };
    return copy;
}

WebBrowserView::Options WebBrowserView::Options::withAsyncResourceProvider (AsyncWebResourceProvider p) const
{
    auto copy = *this;
    copy.provider = std::move (p);
    return copy;
}

WebBrowserView::Options WebBrowserView::Options::withEventListener (const juce::Identifier& eventId, EventListener listener) const
{
    auto copy = *this;
    copy.listeners.emplace_back (eventId, std::move (listener));
    return copy;
}

WebBrowserView::Options WebBrowserView::Options::withUserDataFolder (const juce::File& folder) const
{
    auto copy = *this;
    copy.userDataFolder = folder;
    return copy;
}

WebBrowserView::Options WebBrowserView::Options::withBackgroundColour (juce::Colour colour) const
{
    auto copy = *this;
    copy.background = colour;
    return copy;
}

WebBrowserView::Options WebBrowserView::Options::withSparePage (SparePageKind kind) const
{
    auto copy = *this;
    copy.spareKind = std::move (kind);
    return copy;
}

//==============================================================================
juce::File WebBrowserView::getUserCacheFolder (const juce::String& name)
{
    // Relative values of XDG_CACHE_HOME are invalid and ignored, as the XDG rules say.
    auto cache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    auto base = juce::File::isAbsolutePath (cache) ? juce::File (cache)
                                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return base.getChildFile ("VaskMoor").getChildFile (name);
}

juce::Colour WebBrowserView::rememberedBackground (const juce::File& dataFolder, juce::Colour fallback)
{
    auto& r = remembered();

    // Read once per process: later changes arrive from the helper.
    if (r.folder != dataFolder.getFullPathName())
    {
        r.folder = dataFolder.getFullPathName();
        r.colour = parseBackground (backgroundFile (dataFolder).loadFileAsString().substring (0, 16));
    }

    return r.colour.value_or (fallback);
}

WebBrowserView::WebBrowserView (const Options& options)
    : provider (options.provider),
      listeners (options.listeners),
      dataFolder (options.userDataFolder != juce::File() ? options.userDataFolder : getUserCacheFolder ("QUILLMERE")),
      background (rememberedBackground (dataFolder, options.background)),
      spareKind (options.spareKind),
      madeAtMs (juce::Time::getMillisecondCounter())
{
    setOpaque (true);
    setWantsKeyboardFocus (false);

    // Only what is known at once: the helper itself starts when the view is first on screen.
    startError = HelperConnection::whyNoHelper();
}

WebBrowserView::~WebBrowserView()
{
    // The plug goes back to the root window (where, unembedded, it destroys
    // itself), the helper is asked to close the view, and the embedding
    // window goes. Nothing here waits for the helper.
    if (embed != nullptr)
        withXErrorsIgnored ([this] { embed->removeClient(); });

    if (connection != nullptr)
        connection->removeView (viewId);

    retireEmbedding (std::move (embed));
    connection.reset();
}

void WebBrowserView::startIfShowing()
{
    if (connection != nullptr || startError.isNotEmpty() || ! isShowing())
        return;

    connection = HelperConnection::acquire (dataFolder, startError);

    if (connection == nullptr)
    {
        if (pendingUrl.isNotEmpty())
            pageLoadHadNetworkError (startError);
        return;
    }

    if (adoptSparePage())
        return;

    viewId = connection->addView (*this, background, { getWidth(), getHeight() });
    sendPending();
}

bool WebBrowserView::adoptSparePage()
{
    if (! spareKind.has_value() || pendingUrl.isEmpty())
        return false;

    auto handover = connection->adoptSparePage (spareKind->key, pendingUrl, *this);

    if (! handover.has_value())
        return false;

    adopted = true;
    viewId = handover->viewId;
    currentUrl = std::exchange (pendingUrl, {});

    if (handover->windowId != 0)
        handleViewOpened (handover->windowId);

    // The page rested while it waited.
    wire::Message m;
    m.kind = wire::Kind::showPage;
    m.view = viewId;
    m.number = pageShown ? 1 : 0;
    connection->send (m);

    // The page said it had started before this view took it: the listeners
    // hear it now, on a turn of their own, as if it had just been said.
    if (handover->started.has_value())
    {
        auto pending = std::make_shared<PendingPageMessage>();
        pending->message = std::move (*handover->started);
        pending->parsed = true;
        pendingPageMessages.push_back (pending);

        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<WebBrowserView> (this)] {
            if (auto* view = safe.getComponent())
                view->deliverPageMessages();
        });
    }

    return true;
}

void WebBrowserView::fillNewWindow()
{
    if (auto* peer = getPeer())
        setWindowBackground ((unsigned long) peer->getNativeHandle(), background.getARGB());
}

void WebBrowserView::sendPending()
{
    if (! pageShown)
    {
        wire::Message m;
        m.kind = wire::Kind::showPage;
        m.view = viewId;
        m.number = 0;
        connection->send (m);
    }

    if (pendingUrl.isNotEmpty())
        goToURL (std::exchange (pendingUrl, {}));
}

juce::String WebBrowserView::getRuntimeVersion() const
{
    return connection != nullptr ? connection->getRuntimeVersion() : juce::String();
}

void WebBrowserView::goToURL (const juce::String& url)
{
    if (startError.isNotEmpty())
    {
        pageLoadHadNetworkError (startError);
        return;
    }

    // Loaded once the view is on screen.
    if (connection == nullptr)
    {
        pendingUrl = url;
        return;
    }

    if (! connection->isAlive())
    {
        pageLoadHadNetworkError ("the web view helper is not running");
        return;
    }

    wire::Message m;
    m.kind = wire::Kind::loadUrl;
    m.view = viewId;
    m.text = url.toStdString();
    connection->send (m);
    currentUrl = url;
    pageDrawn = false;
}

void WebBrowserView::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    if (isVisible())
        evaluate (scriptForEvent (eventId, payload));
}

void WebBrowserView::evaluateJavascript (const juce::String& script)
{
    evaluate (script.toStdString());
}

void WebBrowserView::evaluate (std::string script)
{
    if (connection == nullptr)
        return;

    wire::Message m;
    m.kind = wire::Kind::evaluate;
    m.view = viewId;
    m.text = std::move (script);
    connection->send (m);
}

namespace
{
// The payload travels as JSON text inside a string literal and is parsed by
// the page side, so nothing in it is ever run as script. Both are strict
// JSON whatever bytes the values hold: the page drops what it cannot parse.
std::string scriptForJson (const juce::Identifier& eventId, const std::string& json)
{
    return "window.__JUCE__&&window.__JUCE__.backend.emitByBackend(" + jsonText::write (eventId.toString()) + ","
           + jsonText::write (juce::String::fromUTF8 (json.c_str())) + ");";
}
} // namespace

std::string WebBrowserView::scriptForEvent (const juce::Identifier& eventId, const juce::var& payload)
{
    return scriptForJson (eventId, jsonText::write (payload));
}

void WebBrowserView::emitFrameIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    if (! isVisible() || connection == nullptr)
        return;

    wire::Message m;
    m.kind = wire::Kind::frame;
    m.view = viewId;
    m.text2 = jsonText::write (payload);
    m.text = scriptForJson (eventId, m.text2);
    connection->send (m);
}

juce::String WebBrowserView::serveFileOnce (const juce::File& file)
{
    const auto path = "drop/" + juce::String (randomToken()) + "/" + juce::URL::addEscapeChars (file.getFileName(), false);
    oneShotFiles[path] = file;
    return getResourceProviderRoot() + path;
}

bool WebBrowserView::pageAboutToLoad (const juce::String& newURL)
{
    return true;
}

bool WebBrowserView::pageLoadHadNetworkError (const juce::String&)
{
    return true;
}

void WebBrowserView::pageLost (const juce::String& reason)
{
    pageLoadHadNetworkError (reason);
}

void WebBrowserView::setEmbeddedWindowShown (bool shouldBeShown)
{
    if (embeddedShown == shouldBeShown)
        return;

    embeddedShown = shouldBeShown;
    placeEmbeddedWindow();
}

void WebBrowserView::placeEmbeddedWindow()
{
    // Hidden, the window is moved wholly beyond the left edge, where its
    // parent clips it away. It stays mapped: focus requests that JUCE and the
    // helper make on it never meet an unviewable window (an X error).
    if (embed != nullptr)
        embed->setBounds (embeddedShown ? getLocalBounds() : getLocalBounds().withX (-getWidth() - 64));
}

void WebBrowserView::setPageShown (bool shouldBeShown)
{
    if (pageShown == shouldBeShown)
        return;

    pageShown = shouldBeShown;

    if (connection == nullptr)
        return;

    wire::Message m;
    m.kind = wire::Kind::showPage;
    m.view = viewId;
    m.number = shouldBeShown ? 1 : 0;
    connection->send (m);
}

void WebBrowserView::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void WebBrowserView::resized()
{
    placeEmbeddedWindow();
}

void WebBrowserView::focusGained (FocusChangeType)
{
    if (embed != nullptr)
        embed->grabKeyboardFocus();
}

//==============================================================================
void WebBrowserView::handleViewOpened (std::uint32_t windowId)
{
    if (embed != nullptr || windowId == 0)
        return;

    windowOpened = true;
    embed = std::make_unique<juce::XEmbedComponent> ((unsigned long) windowId, true, false);

    // Placed before it is added: the page is never laid out at a size of nothing.
    placeEmbeddedWindow();
    addAndMakeVisible (*embed);

    wire::Message m;
    m.kind = wire::Kind::focus;
    m.view = viewId;
    connection->send (m);
}

void WebBrowserView::handleResourceRequest (std::uint32_t requestId, const juce::String& path)
{
    if (serveDroppedFile (requestId, path))
        return;

    auto respond = HelperConnection::responderFor (connection, viewId, requestId);

    if (provider != nullptr)
        provider (path, std::move (respond));
    else
        respond (std::nullopt);
}

bool WebBrowserView::serveDroppedFile (std::uint32_t requestId, const juce::String& path)
{
    auto it = oneShotFiles.find (path.upToFirstOccurrenceOf ("?", false, false));

    if (it == oneShotFiles.end())
        return false;

    const auto file = it->second;
    oneShotFiles.erase (it);

    std::optional<WebResource> resource;

    if (file.existsAsFile() && file.getSize() <= maxDroppedFileBytes)
    {
        juce::MemoryBlock bytes;

        if (file.loadFileAsData (bytes))
        {
            WebResource r;
            r.mimeType = "audio/wav";
            r.data.resize (bytes.getSize());
            std::memcpy (r.data.data(), bytes.getData(), bytes.getSize());
            resource = std::move (r);
        }
    }

    HelperConnection::responderFor (connection, viewId, requestId) (std::move (resource));
    return true;
}

void WebBrowserView::handleNavigate (std::uint32_t decisionId, const juce::String& url)
{
    wire::Message m;
    m.kind = wire::Kind::decide;
    m.view = viewId;
    m.id = decisionId;
    m.number = pageAboutToLoad (url) ? 1 : 0;
    connection->send (m);
}

void WebBrowserView::handlePageMessage (std::string json)
{
    // Messages reach the listeners in the order the page sent them: one being
    // parsed off this thread holds back those behind it.
    auto pending = std::make_shared<PendingPageMessage>();
    pendingPageMessages.push_back (pending);

    if (json.size() < parseOffThreadBytes)
    {
        pending->message = parsePageMessage (json);
        pending->parsed = true;
        deliverPageMessages();
        return;
    }

    juce::Component::SafePointer<WebBrowserView> safe (this);
    // Shared, not copied: the pool copies the job it is given.
    auto text = std::make_shared<const std::string> (std::move (json));
    pageMessageParser().addJob ([pending, safe, text] {
        auto message = parsePageMessage (*text);
        juce::MessageManager::callAsync ([pending, safe, message] {
            pending->message = message;
            pending->parsed = true;
            if (auto* view = safe.getComponent())
                view->deliverPageMessages();
        });
    });
}

void WebBrowserView::deliverPageMessages()
{
    juce::Component::SafePointer<WebBrowserView> alive (this);

    while (alive != nullptr && ! pendingPageMessages.empty() && pendingPageMessages.front()->parsed)
    {
        const auto message = pendingPageMessages.front()->message;
        pendingPageMessages.pop_front();

        const auto eventId = message.getProperty ("eventId", {}).toString();

        if (eventId.isEmpty())
            continue;

        const auto payload = message.getProperty ("payload", {});

        for (const auto& [id, listener] : std::vector<std::pair<juce::Identifier, EventListener>> (listeners))
        {
            if (alive == nullptr)
                return;

            if (id.toString() == eventId && listener != nullptr)
                listener (payload);
        }
    }
}

void WebBrowserView::handlePageShown()
{
    pageDrawn = true;
    fieldLog ("page drawn at " + juce::String (juce::Time::currentTimeMillis()) + " ms, "
              + juce::String (juce::Time::getMillisecondCounter() - madeAtMs) + " ms after its view was made"
              + (adopted ? ", taken over loaded" : ""));

    // The next view's page loads now that this one's is up, not beside it.
    if (spareKind.has_value() && connection != nullptr && currentUrl.isNotEmpty())
    {
        auto kind = *spareKind;
        kind.url = currentUrl;
        connection->keepSparePage (kind, background, { getWidth(), getHeight() });
    }
}

void WebBrowserView::handleLoadFailed (const juce::String& text)
{
    pageLoadHadNetworkError (text);
}

void WebBrowserView::handlePageLost (const juce::String& text)
{
    pageDrawn = false;
    pageLost (text);
}

void WebBrowserView::handleBackground (const juce::String& text)
{
    const auto colour = parseBackground (text);

    if (! colour.has_value())
        return;

    // The helper has kept it in the data folder; later views of this process take it from here.
    auto& r = remembered();
    r.folder = dataFolder.getFullPathName();
    r.colour = colour;

    if (*colour != background)
    {
        background = *colour;
        repaint();
    }
}

void WebBrowserView::handleConnectionLost (const juce::String& reason)
{
    // The helper's windows died with it.
    retireEmbedding (std::move (embed));
    pageDrawn = false;

    pageLost (reason);
}
