#pragma once

#include "HelperView.h"
#include "SparePage.h"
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

// A web view shown by the quillmere-webview helper and embedded over XEmbed.
// Pages live under one fixed origin whose every request is answered by the
// resource provider; page events reach the listeners registered here, native
// events reach the page's window.__JUCE__.backend listeners.
//
// The helper is asked for a view only once this component is first on
// screen: a view that is made and dropped unseen costs no helper and no page.
// A view with a spare page kind takes over the page the helper loaded ahead,
// when one fits, instead of loading its own. Until its page draws, the view
// shows the background the page last showed.
// Message thread only.
class WebBrowserView : public juce::Component,
                       private HelperView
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

        // The background shown before the first page ever told its own.
        Options withBackgroundColour (juce::Colour colour) const;

        // Pages of this kind are loaded ahead (the URL is the one the view
        // goes to): once this view's page has drawn, the helper keeps the
        // next one loaded, and a view that opens takes it over.
        Options withSparePage (SparePageKind kind) const;

    private:
        friend class WebBrowserView;
        AsyncWebResourceProvider provider;
        std::vector<std::pair<juce::Identifier, EventListener>> listeners;
        juce::File userDataFolder;
        juce::Colour background { 0xff000000 };
        std::optional<SparePageKind> spareKind;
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

    // Runs a script in the page, as JUCE 8's web browser does; its result is
    // not returned. Dropped until the view has its helper.
    void evaluateJavascript (const juce::String& script);

    // The script that hands one event to the page.
    static std::string scriptForEvent (const juce::Identifier& eventId, const juce::var& payload);

    // The same, for a meter frame: the helper gives it to the page and to
    // the pictures it draws itself, which take the payload's JSON.
    void emitFrameIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);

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

    // Called when the page is gone with its process (the web process or the
    // helper ended) while this view is open; by default a load error.
    virtual void pageLost (const juce::String& reason);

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

    // True once this view has asked the helper for its view.
    bool hasHelper() const { return connection != nullptr; }

    // True once the page has drawn itself whole, fonts and all.
    bool isPageDrawn() const { return pageDrawn; }

    // True when this view took over a page loaded ahead.
    bool showsAdoptedPage() const { return adopted; }

    // True once the helper has opened this view's window, also after the
    // helper or the page's process ended: the web engine ran here.
    bool hadItsWindow() const { return windowOpened; }

    // The colour shown until the page draws.
    juce::Colour getBackgroundColour() const { return background; }

    // The background the page last told, kept in the data folder for every
    // process of the user; the fallback when no page has told one yet.
    static juce::Colour rememberedBackground (const juce::File& dataFolder, juce::Colour fallback);

    void paint (juce::Graphics&) override;
    void resized() override;
    void focusGained (FocusChangeType) override;

private:
    void handleViewOpened (std::uint32_t windowId) override;
    void handleResourceRequest (std::uint32_t requestId, const juce::String& path) override;
    void handleNavigate (std::uint32_t decisionId, const juce::String& url) override;
    void handlePageMessage (std::string json) override;
    void handlePageShown() override;
    void handleLoadFailed (const juce::String& text) override;
    void handlePageLost (const juce::String& text) override;
    void handleBackground (const juce::String& text) override;
    void handleConnectionLost (const juce::String& reason) override;
    void deliverPageMessages();

    // Takes over the page loaded ahead, when one fits the URL about to load.
    bool adoptSparePage();

    void evaluate (std::string script);

    // Asks the helper for this view once it is on screen.
    void startIfShowing();

    // A new native window shows the background before JUCE first paints it.
    void fillNewWindow();
    void sendPending();

    bool serveDroppedFile (std::uint32_t requestId, const juce::String& path);
    void placeEmbeddedWindow();

    class ShowWatcher : public juce::ComponentMovementWatcher
    {
    public:
        explicit ShowWatcher (WebBrowserView& v) : juce::ComponentMovementWatcher (&v), view (v) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override
        {
            view.fillNewWindow();
            view.startIfShowing();
        }
        void componentVisibilityChanged() override { view.startIfShowing(); }

    private:
        WebBrowserView& view;
    };

    AsyncWebResourceProvider provider;
    std::vector<std::pair<juce::Identifier, EventListener>> listeners;
    const juce::File dataFolder;
    juce::Colour background;

    std::optional<SparePageKind> spareKind;
    const juce::uint32 madeAtMs;

    std::shared_ptr<HelperConnection> connection;
    std::uint32_t viewId = 0;
    juce::String startError;
    juce::String pendingUrl;
    juce::String currentUrl;
    bool pageDrawn = false;
    bool adopted = false;
    bool windowOpened = false;
    std::unique_ptr<juce::XEmbedComponent> embed;
    bool embeddedShown = true;
    bool pageShown = true;
    ShowWatcher showWatcher { *this };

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
