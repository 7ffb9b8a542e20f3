#pragma once

// Loop audition: the loop the page sent, its preparation for the host's rate
// and tempo on a background thread, the prepared loop installed for the audio
// thread, and the notices the page shows when a loop cannot play as asked.
//
// Threads: sources are set and preparations scheduled on the message thread
// (and by prepareToPlay, and by the page bridge's loop decoder thread), all
// under one mutex that the audio thread never takes. A preparation runs on
// the worker's thread and is installed on the message thread. The audio
// thread takes the installed loop with one try of its spin lock and never
// frees one: a replaced loop that a block still holds goes to the retired
// loops' own thread.

#include "audition/RetiredLoops.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class LoopPrepareWorker;

class Audition
{
public:
    // The decoded loop as the file holds it; immutable once shared.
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

    // What a preparation follows: the host's tempo (0 when it never gave one)
    // and its sample rate.
    struct Host
    {
        double bpm = 0.0;
        double sampleRate = 0.0;
    };

    Audition();
    // Cancels the running preparation and joins its thread; a result already
    // posted to the message thread finds no audition and is dropped.
    ~Audition();

    // Message thread. A source whose rate lies outside the bounds below is
    // refused; a tempo outside them is taken as unknown. Both leave a notice.
    // The buffer is moved in and left empty.
    void setLoopSource (juce::AudioBuffer<float>&& audio, double sampleRate, const juce::String& name, double bpm,
                        Host host);
    // Starts a preparation of the current source for the host; a request
    // still waiting is replaced, and a running one stops at its next check.
    void scheduleLoopPrepare (Host host);
    // Prepares again when the host tempo has moved by 0.05 BPM or the rate by
    // 1 Hz since the last preparation started, for a loop of known tempo.
    void refreshLoopForHost (Host host);
    // Message thread: puts a prepared loop in place for the audio thread. The
    // loop it replaces is freed here, or, while a block holds it, by the
    // retired loops' thread once it lets go.
    void installLoopPlay (std::shared_ptr<const LoopPlay> play);
    // Message thread: the newest notice not yet taken, once.
    bool takeLoopNotice (LoopNotice& notice);

    // Message thread, the only writer of what they read.
    std::shared_ptr<const LoopSrc> source() const;
    std::shared_ptr<const LoopPlay> installedLoop() const { return loopPlay; }
    // Preparations started so far.
    int generation() const;
    // Whether a preparation is running or waiting.
    bool preparing() const;

    // Audio thread: while the audition plays, the installed loop, if the lock
    // is free at its one try and the loop holds samples; otherwise null, and
    // the block takes the host input.
    std::shared_ptr<const LoopPlay> takeLoopForBlock();
    // Audio thread: `count` samples of the loop at its gain from the read
    // position on, wrapping at its end; the position moves on with them.
    void readLoop (const LoopPlay& loop, float* left, float* right, int count);
    // prepareToPlay, never during a block: playback starts again at 0.
    void rewind() { loopReadPos = 0.0; }
    double readPosition() const { return loopReadPos; }

    // Runs one preparation on the calling thread (the preparation worker, or a
    // test): resample to the host rate, stretch, set the gain; samples that are
    // not finite become silence. Returns null when the source, its rate or the
    // ratio is outside the bounds below, the host rate outside 8 to 768 kHz, a
    // resulting length over maxLoopSamples (then given in `tooLongSamples`), or
    // when `shouldStop` answers true at one of its checks.
    static std::shared_ptr<LoopPlay> prepareLoopJob (const LoopSrc& source, double hostRate, double stretchRatio,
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

    // The current loop's tempo (0 when unknown): the audio thread's tempo
    // when the host gives none.
    std::atomic<double> loopBpm { 0.0 };
    // 1 while the prepared loop replaces the input: set by the page's "play"
    // and "stop", cleared by the audio thread when the host starts playing.
    std::atomic<int> loopPlaying { 0 };

    Audition (const Audition&) = delete;
    Audition& operator= (const Audition&) = delete;

protected:
    // Guards loopPlay: entered by the message thread, tried once per block by
    // the audio thread.
    juce::SpinLock loopLock;

private:
    // With auditionMutex held.
    void startLoopPreparation (Host host);
    void tellLoop (const juce::String& name, const juce::String& reason, bool loaded);

    // Message thread (and prepareToPlay), under auditionMutex.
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
    // Runs one preparation at a time; made with the first one.
    std::unique_ptr<LoopPrepareWorker> loopWorker;

    // Replaced loops a block may still hold.
    RetiredLoops retiredLoops;
    // Written under loopLock by the message thread.
    std::shared_ptr<const LoopPlay> loopPlay;
    // Audio thread only (and prepareToPlay, which never overlaps it); holds
    // whole numbers.
    double loopReadPos = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Audition)
};
