#include "QuillmereEditor.h"

#include "page/resources/ResourceProvider.h"
#include "editor/bridge/Diagnostics.h"
#include "editor/bridge/EditorLink.h"
#include "editor/bridge/ProcessorLink.h"
#include "editor/bridge/UserPresets.h"
#include "editor/bridge/WebViewFallback.h"
#include "processor/QuillmereProcessor.h"

#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace
{
constexpr int tickMs = 33;

const juce::Identifier pageEvent { "vxToNative" };

WebResourceProvider& resourceLookup()
{
    static WebResourceProvider lookup;
    return lookup;
}

// Remote requests of every editor. One still on the network when its editor
// closes answers into nothing (its responder holds only weak references), so
// closing an editor never waits for the network.
juce::ThreadPool& remoteRequests()
{
    static juce::ThreadPool pool (2);
    return pool;
}
} // namespace

const juce::Identifier QuillmereEditor::droppedFileEvent { "vxDroppedFile" };

void QuillmereEditor::setResourceLookup (WebResourceProvider lookup)
{
    resourceLookup() = std::move (lookup);
}

juce::File QuillmereEditor::getWebDataFolder()
{
    // The product name with every blank and dot removed.
    return WebBrowserView::getUserCacheFolder ("QUILLMERE");
}

QuillmereEditor::QuillmereEditor (QuillmereProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    auto currentView = [this] { return static_cast<WebBrowserView*> (webView.get()); };
    auto removeFallback = [this]
    {
        if (fallback != nullptr)
        {
            removeChildComponent (fallback.get());
            fallback.reset();
        }
    };
    bridge = std::make_unique<PageBridge> (bindProcessor (processor),
                                           bindEditor (*this, currentView, removeFallback, keyForwarder),
                                           getPresetsFolder());

    buildWebView();

    if (juce::SystemStats::getEnvironmentVariable ("QUILLMERE_FORCE_FALLBACK", {}).isNotEmpty())
        showFallback ("forced by QUILLMERE_FORCE_FALLBACK");

   #if JucePlugin_Build_Standalone
    // The standalone program hears only the audition loop: no input, and an
    // output-only default device when none is open.
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->shouldMuteInput.setValue (false);

        if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
            holder->deviceManager.initialiseWithDefaultDevices (0, 2);
    }
   #endif

    setResizable (true, true);
    setResizeLimits (900, 598, 2400, 1576);
    setSize (1200, 788);
    startTimer (tickMs);
}

QuillmereEditor::~QuillmereEditor()
{
    stopTimer();
    fallback.reset();
    webView.reset();
}

void QuillmereEditor::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());

    if (fallback != nullptr)
        fallback->setBounds (getLocalBounds());
}

void QuillmereEditor::timerCallback()
{
    processor.refreshLoopForHost();

    if (pageReady)
    {
        bridge->sendRestoreIfMoved();
        uiState = bridge->getUiState();
        sendFrame();
    }
    else
    {
        watchdogStep();
    }
}

//==============================================================================
void QuillmereEditor::buildWebView()
{
    if (webView != nullptr)
    {
        removeChildComponent (webView.get());
        webView.reset();
    }

    auto options = WebBrowserView::Options()
                       .withAsyncResourceProvider ([this] (const juce::String& request, WebResourceResponder respond)
                                                   { serveResource (request, std::move (respond)); })
                       .withEventListener (pageEvent, [this] (const juce::var& payload) { handlePageMessage (payload); })
                       .withUserDataFolder (getWebDataFolder());

    webView = std::make_unique<PinnedWebView> (options);
    webView->onLoadError = [safe = juce::Component::SafePointer<QuillmereEditor> (this)] (juce::String text)
    {
        if (auto* editor = safe.getComponent())
            editor->handlePageLoadError (text);
    };

    addAndMakeVisible (*webView);
    webView->setBounds (getLocalBounds());

    if (fallback != nullptr)
        fallback->toFront (false);

    watchdog.restart (juce::Time::getMillisecondCounter());

    // Without a helper (no display, helper missing) this reports a load error at once.
    webView->goToURL (WebBrowserView::getResourceProviderRoot());
}

void QuillmereEditor::handlePageLoadError (const juce::String& errorText)
{
    loadError = errorText;
    showFallback ("the page failed to load");
}

void QuillmereEditor::retryWebView()
{
    // The panel owns the button that runs this; nothing of it is touched after it goes.
    fallback.reset();
    resourcesServed = 0;
    loadError = {};
    buildWebView();
}

void QuillmereEditor::showFallback (const juce::String& reason)
{
    if (fallback != nullptr || pageReady)
        return;

    DiagnosticsInfo info;
    info.reason = reason;
    info.loadError = loadError;
    info.resourcesServed = resourcesServed.load();
    info.showing = isShowing();
    info.hasNativeWindow = getPeer() != nullptr;
    info.rebuiltOnce = rebuiltOnce;
    info.runtimeVersion = runtimeFactsOf (webView.get()).runtimeVersion;
    info.runtimeCode = 1;
    info.probeStarted = probe.started;
    info.probeEnvironment = probe.environment;
    info.probeView = probe.view;
    addHostFacts (info, processor);

    fallback = std::make_unique<WebViewFallback> (makeFallbackTexts (reason, buildDiagnostics (info)),
                                                  [this] { retryWebView(); });
    addAndMakeVisible (*fallback);
    fallback->setBounds (getLocalBounds());
}

void QuillmereEditor::startProbe()
{
    probe.start (getPeer() != nullptr);
}

void QuillmereEditor::watchdogStep()
{
    probe.update (runtimeFactsOf (webView.get()));

    const auto decision = watchdog.tick (juce::Time::getMillisecondCounter(), isShowing(),
                                         fallback != nullptr, resourcesServed.load());
    rebuiltOnce = watchdog.rebuiltOnce;

    if (decision.action == StartupWatchdog::Action::showFallback)
    {
        showFallback (decision.reason);
    }
    else if (decision.action == StartupWatchdog::Action::rebuild)
    {
        startProbe();
        buildWebView();
    }
}

//==============================================================================
void QuillmereEditor::handlePageMessage (const juce::var& payload)
{
    bridge->handlePageMessage (payload);
    pageReady = bridge->isPageReady();
    uiState = bridge->getUiState();
}

void QuillmereEditor::sendFrame()
{
    bridge->sendFrame();
}

//==============================================================================
void QuillmereEditor::serveResource (const juce::String& request, WebResourceResponder respond)
{
    // Counted here, on the message thread: a worker may outlive the editor.
    ++resourcesServed;

    auto lookup = resourceLookup();

    if (lookup == nullptr)
    {
        lookup = [] (const juce::String& r)
        {
            std::atomic<int> counted { 0 };
            return ::serveResource (r, counted);
        };
    }

    if (! isRemoteResourcePath (request))
    {
        respond (lookup (request));
        return;
    }

    remoteRequests().addJob ([lookup, request, respond] { respond (lookup (request)); });
}

//==============================================================================
bool QuillmereEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (f.endsWithIgnoreCase (".wav"))
            return true;

    return false;
}

void QuillmereEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (webView == nullptr)
        return;

    // The page takes only the first WAV of a drop; nothing else is served.
    for (const auto& f : files)
    {
        const juce::File file (f);

        if (! f.endsWithIgnoreCase (".wav") || ! file.existsAsFile())
            continue;

        auto* event = new juce::DynamicObject();
        event->setProperty ("url", webView->serveFileOnce (file));
        event->setProperty ("name", file.getFileName());
        webView->emitEventIfBrowserIsVisible (droppedFileEvent, juce::var (event));
        return;
    }
}
