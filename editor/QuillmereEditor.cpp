#include "QuillmereEditor.h"

#include "page/resources/ResourceProvider.h"
#include "editor/ScreenRoom.h"
#include "editor/bridge/Diagnostics.h"
#include "editor/bridge/EditorLink.h"
#include "editor/bridge/MidiInputWatch.h"
#include "editor/bridge/PageProtocol.h"
#include "editor/bridge/ProcessorLink.h"
#include "editor/bridge/UserPresets.h"
#include "editor/bridge/WavLoop.h"
#include "editor/webview/ChildReaper.h"
#include "editor/webview/FieldLog.h"
#include "editor/webview/HelperConnection.h"
#include "editor/webview/X11Support.h"
#include "editor/bridge/WebViewFallback.h"
#include "processor/QuillmereProcessor.h"

#include <utility>

#if JucePlugin_Build_Standalone
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/bridge/AudioOutput.h"
#endif

namespace
{
const juce::Identifier pageEvent { pageProtocol::pageEvent };

WebResourceProvider& resourceLookup()
{
    static WebResourceProvider lookup;
    return lookup;
}

// Raised with each change of the lookup: a page loaded ahead through an
// earlier lookup fits no editor any more.
int& lookupGeneration()
{
    static int generation = 0;
    return generation;
}

// Editors whose page went with the web process or the helper they all
// share: one Try again brings every one of them back. Message thread only.
std::vector<juce::Component::SafePointer<QuillmereEditor>>& editorsThatLostTheirPage()
{
    static std::vector<juce::Component::SafePointer<QuillmereEditor>> editors;
    return editors;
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

const juce::Identifier QuillmereEditor::droppedFileEvent { pageProtocol::droppedFileEvent };

void QuillmereEditor::setResourceLookup (WebResourceProvider lookup)
{
    resourceLookup() = std::move (lookup);
    ++lookupGeneration();
}

SparePageKind QuillmereEditor::sparePageKind()
{
    SparePageKind kind;
    kind.key = "editor page " + juce::String (lookupGeneration());
    kind.provider = [] (const juce::String& request, WebResourceResponder respond) { serveLookup (request, std::move (respond)); };
    kind.isReady = [] (const juce::var& message) {
        return message.getProperty ("eventId", {}).toString() == pageProtocol::pageEvent
               && message.getProperty ("payload", {}).getProperty ("type", {}).toString() == pageProtocol::type::ready;
    };
    return kind;
}

juce::File QuillmereEditor::getWebDataFolder()
{
    // The product name with every blank and dot removed.
    return WebBrowserView::getUserCacheFolder ("QUILLMERE");
}

QuillmereEditor::QuillmereEditor (QuillmereProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    keepOwnXErrorsFromHost();

    auto currentView = [this] { return static_cast<WebBrowserView*> (webView.get()); };
    auto removeFallback = [this] {
        if (fallback != nullptr)
        {
            removeChildComponent (fallback.get());
            fallback.reset();
        }

        if (webView != nullptr)
            webView->setEmbeddedWindowShown (true);
    };
    auto editorLink = bindEditor (*this, currentView, removeFallback, keyForwarder);
    editorLink.setSize = [this] (int width, int height) { pendingPageSize = juce::Point<int> (width, height); };
    editorLink.getBounds = [this] {
        return pendingPageSize.has_value() ? juce::Rectangle<int> (pendingPageSize->x, pendingPageSize->y) : getLocalBounds();
    };
    editorLink.screenRoom = [this] { return juce::Point<int> (screenRoom.width, screenRoom.height); };
    bridge = std::make_unique<PageBridge> (bindProcessor (processor), std::move (editorLink), getPresetsFolder());

    buildWebView();

    if (juce::SystemStats::getEnvironmentVariable ("QUILLMERE_FORCE_FALLBACK", {}).isNotEmpty())
        showFallback ("forced by QUILLMERE_FORCE_FALLBACK");

#if JucePlugin_Build_Standalone
    // The standalone program hears only the audition loop: no input, and an
    // output-only default device when none is open. With no output at all,
    // "play" would be silent: the page says so and the window offers its
    // audio settings instead.
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->shouldMuteInput.setValue (false);

        if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
            holder->deviceManager.initialiseWithDefaultDevices (0, 2);

        bridge->setAudioOutput ({ [] {
                                     auto* h = juce::StandalonePluginHolder::getInstance();
                                     return h == nullptr || hasOpenAudioOutput (h->deviceManager);
                                 },
                                  [] {
                                      if (auto* h = juce::StandalonePluginHolder::getInstance())
                                          h->showAudioSettingsDialog();
                                  } });

        midiInputWatch = std::make_unique<MidiInputWatch> (holder->deviceManager);
        bridge->setMidiInputOpen ([this] { return midiInputWatch->anyOpen(); });
    }
#endif

    setResizable (true, true);
    setResizeLimits (windowFit::smallest.width, windowFit::smallest.height, windowFit::largest.width,
                     windowFit::largest.height);
    screenRoom = estimatedScreenRoom();
    openedAt = windowFit::openingIn (screenRoom);
    setSize (openedAt.width, openedAt.height);

    // A VST3 host may take the view's size at attachment as the least size of
    // its window (Ardour does): the view is attached at the minimum and grows
    // to its opening size on the first tick after, so the host's window can
    // later be made as small as the editor allows.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
    {
        growPending = true;
        setSize (getConstrainer()->getMinimumWidth(), getConstrainer()->getMinimumHeight());
    }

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
    // By the first tick JUCE has asked gsettings for the display scale and
    // the theme, and left any answer slower than 200 ms to become a zombie.
    if (! juceChildrenAdopted)
    {
        juceChildrenAdopted = true;
        childReaper::adoptLeftByJuce (10000);
    }

    settleOpeningSize();
    applyPendingPageSize();

    processor.refreshLoopForHost();

    // A host may hide the editor's window and keep the editor: its page then
    // gets no frames and is told it is hidden, so WebKit lets it rest.
    const bool onScreen = refreshOnScreen();

    if (webView != nullptr)
        webView->setPageShown (onScreen);

    keepWindowOnScreen();

    if (pageReady)
    {
        bridge->sendRestoreIfMoved();
        uiState = bridge->getUiState();

        if (onScreen)
            sendFrame();
        else
            bridge->dropControllerEvents();
    }
    else
    {
        bridge->dropControllerEvents();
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
                       .withAsyncResourceProvider ([this] (const juce::String& request, WebResourceResponder respond) { serveResource (request, std::move (respond)); })
                       .withEventListener (pageEvent, [this] (const juce::var& payload) { handlePageMessage (payload); })
                       .withUserDataFolder (getWebDataFolder())
                       .withBackgroundColour (juce::Colour (defaultPageBackground))
                       .withSparePage (sparePageKind());

    webView = std::make_unique<PinnedWebView> (options);
    webView->onLoadError = [safe = juce::Component::SafePointer<QuillmereEditor> (this)] (juce::String text) {
        if (auto* editor = safe.getComponent())
            editor->handlePageLoadError (text);
    };
    webView->onPageLost = [safe = juce::Component::SafePointer<QuillmereEditor> (this)] (juce::String text) {
        if (auto* editor = safe.getComponent())
            editor->handlePageLost (text);
    };
    webView->setEmbeddedWindowShown (fallback == nullptr);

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

void QuillmereEditor::handlePageLost (const juce::String& reason)
{
    // The page went with its web process or with the helper, however far it
    // had got: the editor is back before "ready" (no frames), and Try again
    // builds a new view (with a new helper when the helper went).
    loadError = reason;
    pageReady = false;
    bridge->pageGone();
    showFallback (reason, webView != nullptr && webView->hadItsWindow());
    editorsThatLostTheirPage().push_back (this);
}

void QuillmereEditor::applyPendingPageSize()
{
    if (! pendingPageSize.has_value())
        return;

    // The page's sizes (a window size, the grip) never reach past the screen.
    const auto size = windowFit::fitRequest ({ pendingPageSize->x, pendingPageSize->y }, refreshScreenRoom());
    pendingPageSize.reset();

    if (size != windowFit::Size { getWidth(), getHeight() })
    {
        const bool grows = size.width > getWidth() || size.height > getHeight();
        setSize (size.width, size.height);
        schedulePlacementCheck (15);

        // The standalone program's own window took the new size with the
        // editor (a host's follows later): it moves as it grows, not only
        // once the resizes have rested.
        const auto* window = getTopLevelComponent();
        const bool standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
        if (standalone && grows && onScreenSeen && window != this
            && moveIntoWorkArea (*this, placementAsked, windowFit::Size { window->getWidth(), window->getHeight() }))
            placementMoves = 1;
    }
}

void QuillmereEditor::schedulePlacementCheck (int ticks)
{
    placementCheckIn = ticks;
    placementMoves = 0;
    placementAsked.reset();
}

void QuillmereEditor::keepWindowOnScreen()
{
    if (placementCheckIn < 0)
        return;
    if (placementCheckIn > 0)
    {
        --placementCheckIn;
        return;
    }
    // Until the host has shown and placed its window.
    if (! onScreenSeen)
        return;

    placementCheckIn = -1;
    // A window manager may take the position asked for as the frame's rather
    // than the window's: a second look corrects that.
    if (moveIntoWorkArea (*this, placementAsked) && ++placementMoves < 3)
        placementCheckIn = 5;
}

windowFit::Size QuillmereEditor::refreshScreenRoom()
{
    if (ticksSinceRoom >= ticksPerRoom)
    {
        if (const auto measured = measuredScreenRoom (*this))
        {
            screenRoom = *measured;
            ticksSinceRoom = 0;
        }
    }
    return screenRoom;
}

void QuillmereEditor::settleOpeningSize()
{
    ++ticksSinceRoom;

    // Attachment gives the editor a window; the host has read its size by the
    // time this runs, as the attaching call has returned.
    if (openingSettled || getPeer() == nullptr)
        return;

    openingSettled = true;
    ticksSinceRoom = ticksPerRoom;
    const auto room = refreshScreenRoom();
    const windowFit::Size current { getWidth(), getHeight() };

    if (growPending)
    {
        growPending = false;
        if (const auto opening = windowFit::openingIn (room); opening != current)
            setSize (opening.width, opening.height);
    }
    else if (current == openedAt && ! windowFit::fits (current, room))
    {
        // The window around the editor is larger than was assumed.
        const auto opening = windowFit::openingIn (room);
        setSize (opening.width, opening.height);
    }

    // A host may place its window for the size it saw first, or partly off
    // the screen. The standalone program opens where the user left it.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        schedulePlacementCheck (3);
}

bool QuillmereEditor::isVisibleInWindow() const
{
    // Component::isShowing would also ask the X server whether the window is
    // minimised, a round trip; a minimised window is not viewable either.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return getPeer() != nullptr;
}

bool QuillmereEditor::isOnScreen() const
{
    // A host that hides its window leaves this one mapped but not viewable.
    return isVisibleInWindow() && isWindowViewable ((unsigned long) nativeWindowOf (*this));
}

bool QuillmereEditor::refreshOnScreen()
{
    if (! isVisibleInWindow())
    {
        onScreenSeen = false;
        ticksSinceAsked = ticksPerQuestion;
    }
    else if (++ticksSinceAsked >= ticksPerQuestion)
    {
        onScreenSeen = isOnScreen();
        ticksSinceAsked = 0;
    }

    return onScreenSeen;
}

void QuillmereEditor::retryWebView()
{
    // The panel owns the button that runs this; nothing of it is touched after it goes.
    fallback.reset();
    resourcesServed = 0;
    loadError = {};
    buildWebView();

    // The others that lost their page with this one come back with it.
    auto lost = std::exchange (editorsThatLostTheirPage(), {});
    for (auto& editor : lost)
        if (editor != nullptr && editor != this && editor->fallback != nullptr && ! editor->pageReady)
            editor->retryWebView();
}

void QuillmereEditor::showFallback (const juce::String& reason, bool engineStopped)
{
    if (fallback != nullptr || pageReady)
        return;

    probe.update (runtimeFactsOf (webView.get()));

    DiagnosticsInfo info;
    info.reason = reason;
    info.engineStopped = engineStopped;
    info.loadError = loadError;
    info.resourcesServed = resourcesServed.load();
    info.showing = isOnScreen();
    info.hasNativeWindow = getPeer() != nullptr;
    info.rebuiltOnce = rebuiltOnce;
    // Before the helper's hello the version comes from the helper binary
    // itself, asked in the background: the panel never waits for it.
    info.runtimeVersion = runtimeFactsOf (webView.get()).runtimeVersion;
    int runtimeFailure = 0;
    if (info.runtimeVersion.isEmpty())
        info.runtimeVersion = HelperConnection::queryRuntimeVersion (runtimeFailure, info.runtimePending);
    info.runtimeCode = (juce::uint32) runtimeFailure;
    info.pageState = resourcesServed.load() == 0 ? "page never requested"
                                                 : juce::String ("page requested, not started");
    info.probeStarted = probe.started;
    info.probeEnvironment = probe.environment;
    info.probeView = probe.view;
    addHostFacts (info, processor);

    fallback = std::make_unique<WebViewFallback> (makeFallbackTexts (reason, buildDiagnostics (info), engineStopped),
                                                  [this] { retryWebView(); });
    addAndMakeVisible (*fallback);
    fallback->setBounds (getLocalBounds());

    // The embedded window lies over every JUCE component: the panel is seen
    // only while it is unmapped. "ready" and Try again bring the page back.
    if (webView != nullptr)
        webView->setEmbeddedWindowShown (false);
}

void QuillmereEditor::startProbe()
{
    probe.start (getPeer() != nullptr);
}

void QuillmereEditor::watchdogStep()
{
    probe.update (runtimeFactsOf (webView.get()));

    const auto decision = watchdog.tick (juce::Time::getMillisecondCounter(), onScreenSeen,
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
    serveLookup (request, std::move (respond));
}

void QuillmereEditor::serveLookup (const juce::String& request, WebResourceResponder respond)
{
    auto lookup = resourceLookup();

    if (lookup == nullptr)
    {
        lookup = [] (const juce::String& r) {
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
    // Every file drag is taken: a refused drag leaves the window refusing
    // later ones until a drag leaves it, and a refused file gets its reason
    // on the page instead.
    return ! files.isEmpty();
}

void QuillmereEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (webView == nullptr)
        return;

    auto refuse = [this] (const juce::String& name, const juce::String& reason) {
        fieldLog ("refused dropped file \"" + name + "\": " + reason);
        auto* event = new juce::DynamicObject();
        event->setProperty ("name", name);
        event->setProperty ("reason", reason);
        webView->emitEventIfBrowserIsVisible (PageBridge::loopErrorEvent, juce::var (event));
    };

    // The page takes only the first WAV of a drop; nothing else is served.
    for (const auto& f : files)
    {
        const juce::File file (f);

        if (! f.endsWithIgnoreCase (".wav") || ! file.existsAsFile())
            continue;

        // The page sends the file back as a "loop" message: one that would be
        // refused there is refused here, before it is read and sent.
        if (file.getSize() > loopLimits::maxFileBytes)
        {
            refuse (file.getFileName(), describeWavStatus (WavStatus::tooLarge));
            return;
        }

        auto* event = new juce::DynamicObject();
        event->setProperty ("url", webView->serveFileOnce (file));
        event->setProperty ("name", file.getFileName());
        webView->emitEventIfBrowserIsVisible (droppedFileEvent, juce::var (event));
        return;
    }

    refuse (files.isEmpty() ? juce::String() : juce::File (files[0]).getFileName(), "Only WAV files can be auditioned");
}
