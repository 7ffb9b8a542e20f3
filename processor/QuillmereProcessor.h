#pragma once

// The effect as the host sees it. The signal processing lives in the plain
// CrusherEngine; this class translates host buffers, parameters, play head
// and state into the engine's terms and back.
//
// Threads: the host's audio thread runs processBlock only; the message thread
// runs the editor exchange and the audition scheduling; host threads may save
// or restore state and deliver parameter changes. Every member says who
// writes it and how it is guarded.

#include "audition/RetiredLoops.h"
#include "engine/CrusherEngine.h"
#include "engine/MeterSnapshot.h"
#include "engine/ParameterTable.h"
#include "processor/MidiControllers.h"
#include "processor/ParamValueSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class LoopPrepareWorker;

class QuillmereProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener
{
public:
    // The decoded audition loop as the file holds it; immutable once shared.
    struct LoopSrc
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        double bpm = 0.0; // 0 when unknown
        juce::String name;
    };

    // The loop prepared for the host: two channels at the host rate, at the
    // host tempo, with a normalising gain; immutable once installed.
    struct LoopPlay
    {
        juce::AudioBuffer<float> audio;
        float gain = 1.0f;
        double stretchRatio = 1.0;
    };

    // Why a loop cannot play as asked, for the page's status line. `loaded`:
    // the loop was taken and is the current one (it plays unstretched, or
    // waits for a host it can follow); otherwise it was refused and the loop
    // before it stays.
    struct LoopNotice
    {
        juce::String name;
        juce::String reason;
        bool loaded = false;
    };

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

    // Audition (message thread; prepareToPlay also schedules, and the page
    // bridge hands over a source from its loop decoder thread: all of it runs
    // under auditionMutex). A source whose rate lies outside the bounds below
    // is refused; a tempo outside them is taken as unknown. Both leave a
    // notice.
    void setLoopSource (juce::AudioBuffer<float>&& audio, double sampleRate, const juce::String& name,
                        double bpm);
    void scheduleLoopPrepare();
    void refreshLoopForHost();
    // Puts a prepared loop in place for the audio thread; the preparation's
    // message-thread callback calls it once its request is still the newest.
    // Message thread: the loop it replaces is freed there, or, while a block
    // holds it, by the retired loops' thread once it lets go.
    void installPreparedLoop (std::shared_ptr<const LoopPlay> play);
    // Message thread: the newest notice not yet taken, once.
    bool takeLoopNotice (LoopNotice& notice);
    // Runs one preparation on the calling thread (the preparation worker, or a
    // test): resample to the host rate, stretch, set the gain; samples that are
    // not finite become silence. Returns null when the source, its rate or the
    // ratio is outside the bounds below, the host rate outside 8 to 768 kHz, a
    // resulting length over maxLoopSamples (then given in `tooLongSamples`), or
    // when `shouldStop` answers true at one of its checks.
    static std::shared_ptr<LoopPlay> prepareLoopJob (const LoopSrc& source, double hostRate,
                                                     double stretchRatio,
                                                     const std::function<bool()>& shouldStop = {},
                                                     double* tooLongSamples = nullptr);
    // Host tempo over loop tempo when both are known and differ by 0.05 BPM
    // or more; otherwise 1.
    static double stretchRatioFor (double hostBpm, double loopBpm);

    // Bounds on audition input from outside.
    static constexpr double minLoopSourceRate = 8000.0;
    static constexpr double maxLoopSourceRate = 384000.0;
    static constexpr double minLoopBpm = 20.0;
    static constexpr double maxLoopBpm = 400.0;
    static constexpr double minStretchRatio = 1.0 / 16.0;
    static constexpr double maxStretchRatio = 16.0;
    static constexpr int maxLoopSamples = 1 << 24;

    // Read by the editor directly.
    std::atomic<double> currentSampleRate { 48000.0 };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<int> hostPlaying { 0 };
    std::atomic<double> lastSignalMs { -1.0e9 };
    std::atomic<double> loopBpm { 0.0 };
    std::atomic<int> pageBypass { 0 };
    std::atomic<int> uiStateVersion { 0 };
    std::atomic<int> loopPlaying { 0 };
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
    std::shared_ptr<const LoopPlay> takeLoopForBlock();
    void fillInputFromLoop (const LoopPlay& loop, int count);
    // False when the chunk of host input is silent.
    bool fillInputFromHost (const juce::AudioBuffer<float>& buffer, int inputs, int offset, int count);
    void runEngineChunk (int count, double beat, bool signal);
    // Hits only reach an editor: the engine detects them while one has read
    // the meters within the last second of audio.
    void followMeterReader (int count);
    void writeChunkOutput (juce::AudioBuffer<float>& buffer, int outputs, int offset, int count);
    void writeScope (const float* left, const float* right, int count);
    // Cancels the running preparation and joins its thread.
    void stopLoopJobs();
    // scheduleLoopPrepare with auditionMutex already held.
    void startLoopPreparation();
    // With auditionMutex held.
    void tellLoop (const juce::String& name, const juce::String& reason, bool loaded);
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
    double loopReadPos = 0.0;

    // Audition scheduling state: message thread and prepareToPlay, under
    // auditionMutex, which the audio thread never takes.
    mutable std::mutex auditionMutex;
    std::shared_ptr<const LoopSrc> loopSrc;
    int loopGeneration = 0;
    double loopScheduledBpm = 0.0;
    double loopScheduledRate = 0.0;
    // The current source was last found beyond the stretch bounds (and the
    // page told so); cleared by the next preparation or source.
    bool loopRefused = false;
    LoopNotice loopNotice;
    bool loopNoticePending = false;
    // Replaced loops a block may still hold.
    RetiredLoops retiredLoops;
    // Runs one preparation at a time; made with the first one.
    std::unique_ptr<LoopPrepareWorker> loopWorker;

    // The installed loop: written under loopLock by the message thread, read
    // by the audio thread with one try.
    juce::SpinLock loopLock;
    std::shared_ptr<const LoopPlay> loopPlay;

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

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuillmereProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmereProcessor)
};
