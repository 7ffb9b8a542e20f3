#pragma once

// The effect as the host sees it. The signal processing lives in the plain
// CrusherEngine; this class translates host buffers, parameters, play head
// and state into the engine's terms and back.
//
// Threads: the host's audio thread runs processBlock only; the message thread
// runs the editor exchange and the audition scheduling; host threads may save
// or restore state and deliver parameter changes. Every member says who
// writes it and how it is guarded. Audition keeps its own state and says the
// same of it.

#include "audition/Audition.h"
#include "engine/CrusherEngine.h"
#include "engine/MeterSnapshot.h"
#include "engine/ParameterTable.h"
#include "processor/MidiControllers.h"
#include "processor/ParamValueSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

class QuillmereProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener
{
public:
    using LoopSrc = Audition::LoopSrc;
    using LoopPlay = Audition::LoopPlay;
    using LoopNotice = Audition::LoopNotice;

    static constexpr int scopeSize = 8192;
    static constexpr int scopeCopySize = 1024;
    // A host that announces enormous blocks still gets them, cut into chunks.
    static constexpr int maxChunkCapacity = 65536;
    // The page's state text is outside input once it comes back from a host.
    static constexpr int maxUiStateBytes = 1 << 20;

    QuillmereProcessor();
    ~QuillmereProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "QUILLMERE"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 12.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // juce::AudioProcessorValueTreeState::Listener
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Parameter values reaching the engine (audio thread, and prepareToPlay).
    void refreshEngineParameters (bool force);
    void applyValueSet (const ParamValueSet& set);
    static double normalisedToPlain (int index, float value);

    // Exchange with the editor (message thread unless said otherwise).
    void pushUiValues (const ParamValueSet& set);
    void setParameterFromUi (int index, float value);
    bool takeHostChange (int index, float& value);
    void markAllParametersChanged();
    int findHostParameterIndex (const juce::String& id) const;
    void setPageBypass (bool on);
    // Refuses (false, text kept) a text longer than maxUiStateBytes.
    bool setUiState (const juce::String& text);
    juce::String getUiState() const;
    void copyScope (std::vector<float>& left, std::vector<float>& right) const;
    MeterSnapshot readMeters (bool& fresh);

    // Audition, for the host's current tempo and rate (Audition says which
    // thread calls what).
    void setLoopSource (juce::AudioBuffer<float>&& audio, double sampleRate, const juce::String& name,
                        double bpm)
    {
        audition.setLoopSource (std::move (audio), sampleRate, name, bpm, hostForLoops());
    }
    void scheduleLoopPrepare() { audition.scheduleLoopPrepare (hostForLoops()); }
    void refreshLoopForHost() { audition.refreshLoopForHost (hostForLoops()); }
    void installLoopPlay (std::shared_ptr<const LoopPlay> play) { audition.installLoopPlay (std::move (play)); }
    bool takeLoopNotice (LoopNotice& notice) { return audition.takeLoopNotice (notice); }

private:
    // Declared before the two of its values that the editor reads here.
    Audition audition;

public:
    // Read by the editor directly.
    std::atomic<double> currentSampleRate { 48000.0 };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<int> hostPlaying { 0 };
    std::atomic<double> lastSignalMs { -1.0e9 };
    std::atomic<double>& loopBpm = audition.loopBpm;
    std::atomic<int> pageBypass { 0 };
    std::atomic<int> uiStateVersion { 0 };
    std::atomic<int>& loopPlaying = audition.loopPlaying;
    juce::AudioParameterBool* bypassParameter = nullptr;

    // The host's control and program changes, for the page's MIDI learn: the
    // audio thread writes, the editor's timer reads.
    MidiControllers midiControllers;

    juce::AudioProcessorValueTreeState apvts;

private:
    friend struct ProcessorProbe; // tests look at the members below

    // The steps of processBlock.
    double readPlayHead(); // the beat position, or -1 when the host gives none
    void takePendingUiValues();
    // False when the chunk of host input is silent.
    bool fillInputFromHost (const juce::AudioBuffer<float>& buffer, int inputs, int offset, int count);
    void runEngineChunk (int count, double beat, bool signal);
    // Hits only reach an editor: the engine detects them while one has read
    // the meters within the last second of audio.
    void followMeterReader (int count);
    void writeChunkOutput (juce::AudioBuffer<float>& buffer, int outputs, int offset, int count);
    void writeScope (const float* left, const float* right, int count);
    Audition::Host hostForLoops() const { return { hostBpm.load(), currentSampleRate.load() }; }
    void finishBlockMeters();
    bool sanitiseParameterState (juce::ValueTree& params) const;

    CrusherEngine engine;

    // Chunk buffers, sized by prepareToPlay; audio thread only.
    std::vector<float> inputLeft, inputRight, wetLeft, wetRight;

    // Page values waiting for the next block.
    juce::SpinLock uiValuesLock;
    ParamValueSet pendingUiValues;
    std::atomic<int> uiValuesPending { 0 };

    // Audio thread only (and prepareToPlay, which never overlaps it).
    bool wasHostPlaying = false;
    double lastBeatPosition = 0.0;
    double tempoBpm = 120.0;
    int lastPageBypass = -1;

    // Meter reads by the editor, counted by readMeters; the audio thread
    // follows them with the two below.
    std::atomic<uint32_t> meterReads { 0 };
    uint32_t meterReadsSeen = 0;
    int64_t samplesSinceMeterRead = std::numeric_limits<int64_t>::max() / 2;

    // Meters for the editor, under meterLock; blockMeters is the audio
    // thread's own gathering.
    juce::SpinLock meterLock;
    MeterSnapshot publishedMeters;
    bool metersFresh = false;
    MeterSnapshot blockMeters;
    bool blockMetersValid = false;

    // Output rings: the audio thread writes samples then publishes the write
    // position; the editor reads behind it without a lock. Relaxed atomics
    // keep that race defined without costing anything on x86.
    std::array<std::atomic<float>, scopeSize> scopeLeft {};
    std::array<std::atomic<float>, scopeSize> scopeRight {};
    std::atomic<int> scopeWritePos { 0 };

    juce::RangedAudioParameter* parameters[parameterCount] = {};
    juce::String parameterIdStrings[parameterCount];
    std::atomic<float> uiKnownValue[parameterCount];
    std::atomic<float> hostValue[parameterCount];
    std::atomic<int> hostChanged[parameterCount];
    std::atomic<float>* rawValues[parameterCount] = {};
    int engineIndex[parameterCount] = {};
    float lastRawValue[parameterCount] = {};

    juce::String uiState;
    juce::CriticalSection uiStateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmereProcessor)
};
