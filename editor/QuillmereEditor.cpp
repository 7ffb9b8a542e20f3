#include "QuillmereEditor.h"

#include "page/resources/ResourceProvider.h"
#include "processor/QuillmereProcessor.h"

#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace
{
constexpr int tickMs = 33;
constexpr juce::uint32 maxWatchdogStepMs = 500;
constexpr juce::uint32 watchdogLimitMs = 10000;

const juce::Identifier pageEvent { "vxToNative" };
const juce::Identifier restoreEvent { "vxRestore" };

WebResourceProvider& resourceLookup()
{
    static WebResourceProvider lookup;
    return lookup;
}

// A plain panel with the reason and a way to try again; the full diagnostics
// panel takes its place where it is built.
class PlainFallback : public juce::Component
{
public:
    PlainFallback (juce::String why, std::function<void()> tryAgain)
        : reason (std::move (why))
    {
        setOpaque (true);
        setTitle ("QUILLMERE could not show its interface");
        setDescription (reason);
        button.onClick = std::move (tryAgain);
        addAndMakeVisible (button);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff0b0d12));
        g.setColour (juce::Colour (0xffe8e0d5));
        g.setFont (18.0f);
        g.drawFittedText ("QUILLMERE could not show its interface: " + reason,
                          getLocalBounds().reduced (40).withTrimmedBottom (60), juce::Justification::centred, 4);
    }

    void resized() override
    {
        button.setBounds (getLocalBounds().withSizeKeepingCentre (140, 32).translated (0, 60));
    }

    const juce::String reason;

private:
    juce::TextButton button { "Try again" };
};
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
    remoteRequests.removeAllJobs (true, 10000);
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
        if (const int version = processor.uiStateVersion.load(); version != lastUiStateVersion)
        {
            lastUiStateVersion = version;
            uiState = processor.getUiState();

            auto* restore = new juce::DynamicObject();
            restore->setProperty ("uiState", uiState);
            webView->emitEventIfBrowserIsVisible (restoreEvent, juce::var (restore));
        }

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

    lastTickMs = juce::Time::getMillisecondCounter();
    visibleMs = 0;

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

    fallback = std::make_unique<PlainFallback> (reason, [this] { retryWebView(); });
    addAndMakeVisible (*fallback);
    fallback->setBounds (getLocalBounds());
}

void QuillmereEditor::startProbe()
{
    if (probeStarted)
        return;

    probeStarted = true;
    const auto version = webView != nullptr ? webView->getRuntimeVersion() : juce::String();
    probeEnvironment = version.isNotEmpty() ? "ok" : "failed 0x00000001";
    probeView = getPeer() == nullptr ? "no native window" : (version.isNotEmpty() ? "ok" : "not run");
}

void QuillmereEditor::watchdogStep()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (isShowing())
        visibleMs += juce::jmin (now - lastTickMs, maxWatchdogStepMs);

    lastTickMs = now;

    if (fallback != nullptr || visibleMs <= watchdogLimitMs)
        return;

    if (resourcesServed != 0 || rebuiltOnce)
    {
        showFallback (resourcesServed != 0 ? "the page loaded but never started" : "the web view never requested the page");
        return;
    }

    rebuiltOnce = true;
    startProbe();
    buildWebView();
}

//==============================================================================
void QuillmereEditor::handlePageMessage (const juce::var& payload)
{
    const auto type = payload.getProperty ("type", juce::String()).toString();

    if (type == "ready")
    {
        pageReady = true;
        lastUiStateVersion = processor.uiStateVersion.load();
        uiState = processor.getUiState();

        if (fallback != nullptr)
        {
            removeChildComponent (fallback.get());
            fallback.reset();
        }

        if (uiState.isNotEmpty())
        {
            auto* restore = new juce::DynamicObject();
            restore->setProperty ("uiState", uiState);
            webView->emitEventIfBrowserIsVisible (restoreEvent, juce::var (restore));
        }

        processor.markAllParametersChanged();
        sendFrame();
    }
    else if (type == "uiState")
    {
        processor.setUiState (payload.getProperty ("json", juce::String()).toString());
    }
}

void QuillmereEditor::sendFrame()
{
    // The frame builder is the page bridge's; until it is wired the page gets no frames.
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

    remoteRequests.addJob ([lookup, request, respond] { respond (lookup (request)); });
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
