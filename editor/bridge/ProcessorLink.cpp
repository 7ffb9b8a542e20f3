/*
 * Fills a BridgeProcessor with callbacks that send each bridge request on to one
 * QuillmereProcessor, so the bridge reaches the processor only through these functions. Every
 * lambda captures the processor by reference, and most just call the matching member. A few
 * reshape the data: the loop notice is split into three out-parameters, the status frame is built
 * from several loaded values, and controller events are drained into an array the caller provides.
 */
#include "ProcessorLink.h"

#include "processor/QuillmereProcessor.h"

BridgeProcessor bindProcessor (QuillmereProcessor& p)
{
    BridgeProcessor link;
    link.pushUiValues = [&p] (const ParamValueSet& set) { p.pushUiValues (set); };
    link.setParameterFromUi = [&p] (int index, float value) { p.setParameterFromUi (index, value); };
    link.findHostParameterIndex = [&p] (const juce::String& id) { return p.findHostParameterIndex (id); };
    link.markAllParametersChanged = [&p] { p.markAllParametersChanged(); };
    link.setPageBypass = [&p] (bool on) { p.setPageBypass (on); };
    link.setUiState = [&p] (const juce::String& text) { p.setUiState (text); };
    link.getUiState = [&p] { return p.getUiState(); };
    link.uiStateVersion = [&p] { return p.uiStateVersion.load(); };
    // Stores 1 or 0; the previous value that exchange returns is thrown away.
    link.setLoopPlaying = [&p] (bool playing) { p.loopPlaying.exchange (playing ? 1 : 0); };
    link.setLoopSource = [&p] (juce::AudioBuffer<float>&& audio, double rate, const juce::String& name, double bpm) {
        p.setLoopSource (std::move (audio), rate, name, bpm);
    };
    link.takeLoopNotice = [&p] (juce::String& name, juce::String& reason, bool& loaded) {
        QuillmereProcessor::LoopNotice notice;
        // With no notice waiting, this returns false and leaves name, reason and loaded as the
        // caller had them.
        if (! p.takeLoopNotice (notice))
            return false;
        name = notice.name;
        reason = notice.reason;
        loaded = notice.loaded;
        return true;
    };
    link.readMeters = [&p] (bool& fresh) { return p.readMeters (fresh); };
    link.copyScope = [&p] (std::vector<float>& left, std::vector<float>& right) { p.copyScope (left, right); };
    link.takeHostChange = [&p] (int index, float& value) { return p.takeHostChange (index, value); };
    // Each field is loaded on its own, so one frame can mix values read at slightly different
    // moments.
    link.frameStatus = [&p] {
        FrameStatus s;
        s.sampleRate = p.currentSampleRate.load();
        s.hostBpm = p.hostBpm.load();
        s.hostPlaying = p.hostPlaying.load() != 0;
        s.loopPlaying = p.loopPlaying.load() != 0;
        s.lastSignalMs = p.lastSignalMs.load();
        // Bypass counts as on only when the parameter exists and its normalised value is at least
        // 0.5; with no bypass parameter it reads as off.
        s.bypassed = p.bypassParameter != nullptr && static_cast<juce::AudioProcessorParameter*> (p.bypassParameter)->getValue() >= 0.5f;
        s.latency = p.getLatencySamples();
        return s;
    };
    // Passes destination and maximum to midiControllers.take and returns whatever take returns.
    link.takeControllerEvents = [&p] (ControllerEvent* destination, int maximum) {
        return p.midiControllers.take (destination, maximum);
    };
    link.dropControllerEvents = [&p] { p.midiControllers.discard(); };
    return link;
}
