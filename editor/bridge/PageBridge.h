#pragma once

#include "FramePacer.h"
#include "HostKeys.h"
#include "PageFrame.h"
#include "UserPresets.h"
#include "WavLoop.h"
#include "processor/ParamValueSet.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// What the bridge asks of the processor. The editor binds these to
// QuillmereProcessor (bindProcessor); tests bind them to recorders.
struct BridgeProcessor
{
    std::function<void (const ParamValueSet&)> pushUiValues;
    std::function<void (int index, float value)> setParameterFromUi;
    std::function<int (const juce::String& id)> findHostParameterIndex;
    std::function<void()> markAllParametersChanged;
    std::function<void (bool on)> setPageBypass;
    std::function<void (const juce::String&)> setUiState;
    std::function<juce::String()> getUiState;
    std::function<int()> uiStateVersion;
    std::function<void (bool playing)> setLoopPlaying;
    // Called on the bridge's loop decoder thread: it must be safe there.
    std::function<void (juce::AudioBuffer<float>&&, double rate, const juce::String& name, double bpm)> setLoopSource;
    // The newest audition notice not yet taken (a loop refused, or one that
    // cannot play as asked); false when there is none.
    std::function<bool (juce::String& name, juce::String& reason, bool& loaded)> takeLoopNotice;
    std::function<MeterSnapshot (bool& fresh)> readMeters;
    std::function<void (std::vector<float>& left, std::vector<float>& right)> copyScope;
    std::function<bool (int index, float& value)> takeHostChange;
    std::function<FrameStatus()> frameStatus;
    // The host's control and program changes not yet taken, oldest first and
    // at most `maximum`, for the page's MIDI learn; and dropping them unseen.
    std::function<int (ControllerEvent* destination, int maximum)> takeControllerEvents;
    std::function<void()> dropControllerEvents;
};

// What the bridge asks of the editor and its web view.
struct BridgeEditor
{
    // Emits a native event to the page; false when the page could not get it.
    std::function<bool (const juce::Identifier& event, const juce::var& payload)> emit;
    // Emits a meter frame, to the page and to what the helper draws itself;
    // `emit` serves when this is not set.
    std::function<bool (const juce::Identifier& event, const juce::var& payload)> emitFrame;
    // Whether an event emitted now would reach the page.
    std::function<bool()> canEmit;
    std::function<juce::Rectangle<int>()> getBounds;
    std::function<juce::ComponentBoundsConstrainer*()> getConstrainer;
    std::function<void (int width, int height)> setSize;
    std::function<void()> removeFallback;
    std::function<void (const HostKeyReport&)> forwardHostKey;
    std::function<void (const juce::String& url)> openUrl;
    // The largest editor the screen has room for; 0 x 0 when unknown.
    std::function<juce::Point<int>()> screenRoom;
};

// The native end of the page's message channel: runs the page's messages,
// answers "ready", and sends frames, restores and the user preset list.
// Message thread only.
class PageBridge
{
public:
    PageBridge (BridgeProcessor processor, BridgeEditor editor, juce::File presetsFolder);

    void handlePageMessage (const juce::var& message);

    // The message types the dispatcher handles, in the order it tries them.
    static juce::StringArray handledTypes();

    // One frame with meters, scope, transport and the host changes the page
    // has not seen, when the pacer says the page needs it (see FramePacer).
    // Takes nothing from the processor while the page cannot get it, so no
    // host change is lost with an undelivered frame; controller events it
    // could not get are dropped.
    void sendFrame();

    // The milliseconds the pacer goes by; the high-resolution counter unless
    // a test sets its own.
    void setClock (std::function<double()> milliseconds) { clock = std::move (milliseconds); }

    // Controller events that no page will see: they must not reach a page
    // later as if they had just come.
    void dropControllerEvents();

    // Whether MIDI can reach the processor; without this, it always can (a
    // plug-in's host may send it at any time).
    void setMidiInputOpen (std::function<bool()> isOpen) { midiInputOpen = std::move (isOpen); }

    // Sends "vxRestore" when the host restored a state since the page last got one.
    void sendRestoreIfMoved();

    void sendPresetList();

    // The standalone program's audio output: whether one is open, and how to
    // offer its settings. Plug-ins leave these empty (the host plays). While
    // none is open every frame says so, and the first "play" offers the
    // settings, once until an output has been open again.
    struct AudioOutput
    {
        std::function<bool()> isOpen;
        std::function<void()> offerSettings;
    };
    void setAudioOutput (AudioOutput output) { audioOutput = std::move (output); }

    // Told on "play" while no audio output is open.
    static const char* const noAudioOutputText;

    // Whether a loop the page sent is still being decoded.
    bool isDecodingLoop() const { return loopDecoder.busy(); }

    // The page is gone with its web view (its helper ended): until the next
    // "ready" it is treated as never started.
    void pageGone()
    {
        pageReady = false;
        restorePending = false;
    }

    bool isPageReady() const { return pageReady; }
    const juce::String& getUiState() const { return uiState; }

    static const juce::Identifier frameEvent, restoreEvent, presetsEvent, loopErrorEvent, presetResultEvent;

private:
    void onReady (const juce::var&);
    void onParams (const juce::var&);
    void onLoop (const juce::var&);
    void onPlay (const juce::var&);
    void onStop (const juce::var&);
    void onUiState (const juce::var&);
    void onHostParam (const juce::var&);
    void onPresetSave (const juce::var&);
    void onPresetDelete (const juce::var&);
    void onPresetReveal (const juce::var&);
    void onBypass (const juce::var&);
    void onHostKey (const juce::var&);
    void onOpenExternal (const juce::var&);
    void onResizeEditor (const juce::var&);
    void answerPresetChange (const char* action, const juce::String& name, const PresetChange&);

    void loopDecoded (const juce::String& name, WavStatus status);
    // Gives the page the processor's newest audition notice, if any.
    void sendLoopNotice();
    void emitLoopError (const juce::String& name, const juce::String& reason, bool loaded);

    struct Handler
    {
        const char* type;
        void (PageBridge::*run) (const juce::var&);
    };
    static const Handler handlers[];

    BridgeProcessor processor;
    BridgeEditor editor;
    UserPresets presets;

    bool pageReady = false; // set by "ready", never cleared
    int lastUiStateVersion = 0;
    bool restorePending = false; // a restore the page has not been able to get yet
    juce::String uiState;

    std::vector<float> scopeLeft, scopeRight;
    juce::MemoryBlock scopeBytes;
    std::vector<HostChange> changes;
    FramePacer pacer;
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };
    std::vector<ControllerEvent> controllers;
    std::function<bool()> midiInputOpen;

    AudioOutput audioOutput;
    bool audioSettingsOffered = false;
    // Last: its thread stops and its posted results are dropped before the
    // rest of the bridge goes.
    LoopDecoder loopDecoder;
};
