#pragma once

#include "editor/PinnedWebView.h"
#include "editor/ScreenRoom.h"
#include "editor/WindowFit.h"
#include "editor/bridge/PageBridge.h"
#include "editor/bridge/RuntimeProbe.h"
#include "editor/bridge/StartupWatchdog.h"
#include "editor/bridge/X11KeyForwarder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class MidiInputWatch;
class QuillmereProcessor;

// The plug-in's window: its whole surface is the web view showing the page,
// with a fallback panel over it while the page has not started. Its timer
// drives all periodic work. Everything here runs on the message thread.
class QuillmereEditor : public juce::AudioProcessorEditor,
                        public juce::Timer,
                        public juce::FileDragAndDropTarget
{
public:
    static constexpr int tickMs = 33;

    explicit QuillmereEditor (QuillmereProcessor& processor);
    ~QuillmereEditor() override;

    void resized() override;
    void timerCallback() override;

    // Dropped WAV files go to the page: under XEmbed the drop lands here.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void buildWebView();
    void handlePageLoadError (const juce::String& errorText);
    void handlePageLost (const juce::String& reason);
    void retryWebView();
    // engineStopped: the web engine had run (its window was up) and then stopped.
    void showFallback (const juce::String& reason, bool engineStopped = false);
    void handlePageMessage (const juce::var& payload);
    void sendFrame();
    void watchdogStep();

    // The web view's resource provider: embedded files at once, the two remote
    // families on a worker thread so the message thread never waits on the network.
    void serveResource (const juce::String& request, WebResourceResponder respond);

    // The same for a page no editor has yet; it counts nothing.
    static void serveLookup (const juce::String& request, WebResourceResponder respond);

    // Replaces the embedded page behind serveResource for every editor of the
    // process (tests serve pages of their own); empty restores the embedded one.
    static void setResourceLookup (WebResourceProvider lookup);

    // The page the helper keeps loaded for the next editor: it says "ready"
    // before any editor has it, and the editor that takes it answers then.
    static SparePageKind sparePageKind();

    // WebKit's per-user data folder, shared by every instance of every deliverable.
    static juce::File getWebDataFolder();

    // The native event that hands a dropped file's one-shot URL to the page.
    static const juce::Identifier droppedFileEvent;

    QuillmereProcessor& processor;

    juce::String uiState;   // page state last handed to the page
    bool pageReady = false; // set by "ready", never cleared
    std::unique_ptr<PinnedWebView> webView;

    // Start-up watchdog; rebuiltOnce mirrors its flag.
    StartupWatchdog watchdog;
    bool rebuiltOnce = false;

    // Runtime probe results, for the diagnostics.
    RuntimeProbe probe;

    std::unique_ptr<juce::Component> fallback;
    std::atomic<int> resourcesServed { 0 }; // message thread; atomic as the counter is shared with the provider
    juce::String loadError;

    // Visible in a window of its own, asking the X server nothing.
    bool isVisibleInWindow() const;

    // Showing, and not inside a window the host has hidden.
    bool isOnScreen() const;

    // isOnScreen as last seen by the timer. Each question to the X server is
    // a round trip that waits behind whatever the server is busy with, so the
    // timer asks again every few ticks, and at once when the editor is shown.
    static constexpr int ticksPerQuestion = 8;
    bool onScreenSeen = false;
    int ticksSinceAsked = ticksPerQuestion;
    bool refreshOnScreen();

    // The room the screen leaves the editor: estimated until the editor has
    // a window, then measured on the first tick with one and again at most
    // every ticksPerRoom ticks when a size is chosen.
    static constexpr int ticksPerRoom = 30;
    windowFit::Size screenRoom;
    int ticksSinceRoom = ticksPerRoom;
    windowFit::Size refreshScreenRoom();

    // The size the editor opened at, from the room estimated then.
    windowFit::Size openedAt;

    // Set while the editor waits at its minimum for its first window (VST3).
    bool growPending = false;
    // Set until the first tick with a window, which checks the opening size
    // against the room measured there.
    bool openingSettled = false;

    // Set once the children JUCE left behind were handed to the reaper.
    bool juceChildrenAdopted = false;

    // Called on every tick: once the editor has a window, takes the opening
    // size that fits the room measured (VST3 grows to it), or shrinks a
    // first size that turned out too large.
    void settleOpeningSize();

    // The window kept inside the work area: checked once a plug-in's editor
    // shows at its opening size, and once the page's resizes have rested
    // (the standalone program's window moves at once as well).
    int placementCheckIn = -1; // ticks until the check; -1 for none
    int placementMoves = 0;
    std::optional<ScreenPoint> placementAsked;
    void schedulePlacementCheck (int ticks);
    void keepWindowOnScreen();

    // The page's colour before any page told its own: the default skin's frame.
    static constexpr juce::uint32 defaultPageBackground = 0xffc4bfb6;

    // The newest size the page asked for, applied on the next tick: a flood of
    // requests costs one resize per tick.
    std::optional<juce::Point<int>> pendingPageSize;
    void applyPendingPageSize();

private:
    void startProbe();

    // The page's message channel; built before the first web view, whose
    // listener it serves, and outliving it (the destructor deletes the view).
    X11KeyForwarder keyForwarder;
    std::unique_ptr<PageBridge> bridge;

    // The standalone program's MIDI inputs; none in a plug-in.
    std::unique_ptr<MidiInputWatch> midiInputWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmereEditor)
};
