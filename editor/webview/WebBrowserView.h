#pragma once

#include "WebResource.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HelperConnection;

// Answers one resource request; callable once, from any thread.
using WebResourceResponder = std::function<void (std::optional<WebResource>)>;

// A provider that may answer later (for example from a worker thread).
using AsyncWebResourceProvider = std::function<void (const juce::String& request, WebResourceResponder respond)>;

// A web view shown by the quillmere-webview helper and embedded over XEmbed.
// Pages live under one fixed origin whose every request is answered by the
// resource provider; page events reach the listeners registered here, native
// events reach the page's window.__JUCE__.backend listeners.
// Message thread only.
class WebBrowserView : public juce::Component
{
public:
    using EventListener = std::function<void (const juce::var& payload)>;

    class Options
    {
    public:
        Options withResourceProvider (WebResourceProvider provider) const;
        Options withAsyncResourceProvider (AsyncWebResourceProvider provider) const;
        Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;
        Options withUserDataFolder (const juce::File& folder) const;

    private:
        friend class WebBrowserView;
        AsyncWebResourceProvider provider;
        std::vector<std::pair<juce::Identifier, EventListener>> listeners;
        juce::File userDataFolder;
    };

    explicit WebBrowserView (const Options& options);
    ~WebBrowserView() override;

    // The fixed origin every page and resource lives under.
    static juce::String getResourceProviderRoot() { return "quillmere://app/"; }

    // The per-user data folder: "VaskMoor/<name>" under $XDG_CACHE_HOME, else ~/.cache.
    static juce::File getUserCacheFolder (const juce::String& name);

    void goToURL (const juce::String& url);

    // Calls the page's listeners of eventId with payload; dropped while this
    // component is not visible.
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);

    // The script that hands one event to the page.
    static std::string scriptForEvent (const juce::Identifier& eventId, const juce::var& payload);

    // Page messages nested deeper than this are dropped unread.
    static constexpr int maxPageMessageDepth = 64;

    // Serves the file once under a fresh unguessable URL on the origin and
    // returns that URL. Nothing else on the disk is ever served.
    juce::String serveFileOnce (const juce::File& file);

    // Called before each navigation of the page under the origin (navigations
    // anywhere else are refused by the helper itself); false refuses it.
    virtual bool pageAboutToLoad (const juce::String& newURL);

    // Called when a page load fails or the helper cannot run it.
    virtual bool pageLoadHadNetworkError (const juce::String& errorInfo);

    // Called when the helper ends while this view is open; by default a load error.
    virtual void helperStopped (const juce::String& reason);

    // Shows or hides the embedded window. Under XEmbed it lies over every JUCE
    // component of the window, so a panel shown in front of the view is seen
    // only while the embedded window is out of the way.
    void setEmbeddedWindowShown (bool shouldBeShown);
    bool isEmbeddedWindowShown() const { return embeddedShown; }

    // Tells the page whether it is on screen. A hidden page gets no animation
    // frames and throttled timers from WebKit.
    void setPageShown (bool shouldBeShown);

    // True once the helper has opened the view and it is embedded here.
    bool hasEmbeddedWindow() const { return embed != nullptr; }

    // Why no helper could serve this view, or empty.
    juce::String getStartError() const { return startError; }

    // WebKitGTK's version as the helper reports it (empty until known).
    juce::String getRuntimeVersion() const;

    void resized() override;
    void focusGained (FocusChangeType) override;

private:
    friend class HelperConnection;

    void handleViewOpened (std::uint32_t windowId);
    void handleResourceRequest (std::uint32_t requestId, const juce::String& path);
    void handleNavigate (std::uint32_t decisionId, const juce::String& url);
    void handlePageMessage (std::string json);
    void deliverPageMessages();
    void handleLoadFailed (const juce::String& text);
    void handleConnectionLost();

    bool serveDroppedFile (std::uint32_t requestId, const juce::String& path);
    void placeEmbeddedWindow();

    AsyncWebResourceProvider provider;
    std::vector<std::pair<juce::Identifier, EventListener>> listeners;

    std::shared_ptr<HelperConnection> connection;
    std::uint32_t viewId = 0;
    juce::String startError;
    std::unique_ptr<juce::XEmbedComponent> embed;
    bool embeddedShown = true;
    bool pageShown = true;

    // Paths under the origin that serve one dropped file, once.
    std::map<juce::String, juce::File> oneShotFiles;

    // Page messages not yet handed to the listeners, oldest first.
    struct PendingPageMessage
    {
        juce::var message; // void when refused
        bool parsed = false;
    };
    std::deque<std::shared_ptr<PendingPageMessage>> pendingPageMessages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserView)
};
