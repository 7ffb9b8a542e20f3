/*
 * Drives QuillmereProcessor::processBlock directly with built blocks and checks what reaches the
 * output, the engine's parameter targets, the meters and the shared atomics. ProcessorProbe reads
 * and seeds internal state such as chunk capacity, engine, locks and loop position. TestPlayHead
 * answers for the host's transport, and testSignal gives non-silent input. Most cases call
 * prepareToPlay first, since an unprepared processor passes audio through, and many turn bypass on
 * so the output equals the engine's input.
 */
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One empty MIDI buffer serves every block, so no case here sends MIDI.
juce::MidiBuffer noMidi;

void run (QuillmereProcessor& p, juce::AudioBuffer<float>& b) { p.processBlock (b, noMidi); }

// Left sample k is (k+1)/64 and right is its negative, e.g. sample 99 of a 100-sample loop is
// 100/64; the gain is kept apart, so the played value is that times gain.
std::shared_ptr<QuillmereProcessor::LoopPlay> rampLoop (int length, float gain)
{
    auto loop = std::make_shared<QuillmereProcessor::LoopPlay>();
    loop->audio.setSize (2, length);
    for (int k = 0; k < length; ++k)
    {
        loop->audio.setSample (0, k, static_cast<float> (k + 1) / 64.0f);
        loop->audio.setSample (1, k, -static_cast<float> (k + 1) / 64.0f);
    }
    loop->gain = gain;
    return loop;
}

// Bypass is set through the host parameter, normalised 1 for on and 0 for off.
void setBypass (QuillmereProcessor& p, bool on) { p.getBypassParameter()->setValueNotifyingHost (on ? 1.0f : 0.0f); }
} // namespace

// Capacity is the prepared block size clamped to [64, maxChunkCapacity], and 0 before any prepare:
// 16 gives 64, 512 gives 512, 2^30 gives the maximum.
TEST (AudioCallback, ChunkCapacityIsTheBlockSizeButAtLeast64)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    EXPECT_EQ (probe.chunkCapacity(), 0);
    p.prepareToPlay (48000.0, 16);
    EXPECT_EQ (probe.chunkCapacity(), 64);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (probe.chunkCapacity(), 512);
    p.prepareToPlay (48000.0, 1 << 30);
    EXPECT_EQ (probe.chunkCapacity(), QuillmereProcessor::maxChunkCapacity);
}

TEST (AudioCallback, BeforePrepareTheBlockPassesUnchanged)
{
    QuillmereProcessor p;
    auto b = testSignal (2, 256);
    const auto original = b;
    run (p, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ (b.getSample (ch, k), original.getSample (ch, k));
}

TEST (AudioCallback, RefusedRateLeavesAudioUntouched)
{
    QuillmereProcessor p;
    // A NaN rate is refused: currentSampleRate keeps 48000 and the block passes unchanged.
    p.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512);
    EXPECT_DOUBLE_EQ (p.currentSampleRate.load(), 48000.0);
    auto b = testSignal (2, 128);
    const auto original = b;
    run (p, b);
    EXPECT_EQ (b.getSample (1, 77), original.getSample (1, 77));
}

// A long block cut into chunks gives what one chunk would have given.
TEST (AudioCallback, ChunkedBlockMatchesOneChunk)
{
    QuillmereProcessor chunked, whole;
    // With capacity 64 the 150-sample block runs as chunks of 64, 64 and 22, while the other
    // processor takes it whole; both engines share one random seed so any noise matches.
    chunked.prepareToPlay (48000.0, 64);
    whole.prepareToPlay (48000.0, 512);
    ProcessorProbe { chunked }.engine().seedRandom (12345);
    ProcessorProbe { whole }.engine().seedRandom (12345);

    auto a = testSignal (2, 150);
    auto b = testSignal (2, 150);
    // With no play head the tempo is 120: 150 samples at 48000 Hz are 0.003125 s, at 2 beats a
    // second that is 0.00625 beats.
    run (chunked, a);
    run (whole, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 150; ++k)
            ASSERT_NEAR (a.getSample (ch, k), b.getSample (ch, k), 1e-6f) << "channel " << ch << " sample " << k;
    // Each chunk advanced the beat by its own length.
    EXPECT_NEAR (ProcessorProbe { chunked }.lastBeatPosition(), 150.0 / 48000.0 * 120.0 / 60.0, 1e-12);
}

TEST (AudioCallback, BypassOutputsTheInputBitForBitAndMetersGoOn)
{
    QuillmereProcessor p;
    p.prepareToPlay (44100.0, 512);
    setBypass (p, true);
    bool fresh = false;
    for (int round = 0; round < 4; ++round)
    {
        auto b = testSignal (2, 512);
        const auto original = b;
        run (p, b);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                ASSERT_EQ (b.getSample (ch, k), original.getSample (ch, k));
    }
    // Four bypassed blocks still fed the meters, so the read is fresh with a non-zero input peak.
    const auto meters = p.readMeters (fresh);
    EXPECT_TRUE (fresh);
    EXPECT_GT (meters.inPeak, 0.0);
}

TEST (AudioCallback, MonoLayouts)
{
    {
        QuillmereProcessor p;
        // Mono in, stereo out: both output channels must equal input channel 0.
        ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
        p.prepareToPlay (48000.0, 256);
        setBypass (p, true);
        auto b = testSignal (2, 256);
        b.clear (1, 0, 256); // whatever the host leaves in the spare channel is not read
        const auto original = b;
        run (p, b);
        for (int k = 0; k < 256; ++k)
        {
            ASSERT_EQ (b.getSample (0, k), original.getSample (0, k));
            ASSERT_EQ (b.getSample (1, k), original.getSample (0, k));
        }
    }
    {
        QuillmereProcessor p;
        ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        p.prepareToPlay (48000.0, 256);
        setBypass (p, true);
        auto b = testSignal (1, 256);
        const auto original = b;
        run (p, b);
        std::vector<float> left, right;
        // Index 1023 of each scope ring holds the last sample of the block just run.
        p.copyScope (left, right);
        EXPECT_EQ (b.getSample (0, 255), original.getSample (0, 255));
        // The right result (a copy of the mono input) still reaches its ring.
        EXPECT_EQ (right[1023], original.getSample (0, 255));
    }
}

TEST (AudioCallback, PageBypassForcesMixToZeroUntilReleased)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 64);
    auto b = testSignal (2, 64);
    // Page bypass sets mix's target to 0 on the next block; releasing it brings back the
    // parameter's own value, 1.0 here.
    p.setPageBypass (true);
    run (p, b);
    EXPECT_EQ (probe.engine().targetValue (param::mix), 0.0);

    // A page value for mix is held at 0 as well while the page bypass is on.
    ParamValueSet set;
    set.values[param::mix] = 0.8;
    set.isSet[param::mix] = true;
    p.pushUiValues (set);
    run (p, b);
    EXPECT_EQ (probe.engine().targetValue (param::mix), 0.0);

    p.setPageBypass (false);
    run (p, b);
    EXPECT_EQ (probe.engine().targetValue (param::mix), 1.0);
}

TEST (AudioCallback, PageValuesAreAppliedOnceNewestWins)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 64);
    ParamValueSet first;
    first.values[param::drive] = 0.3;
    first.isSet[param::drive] = true;
    first.values[param::mix] = 0.5;
    first.isSet[param::mix] = true;
    ParamValueSet second;
    second.values[param::drive] = 0.4;
    second.isSet[param::drive] = true;
    second.values[param::crunch] = std::numeric_limits<double>::quiet_NaN();
    second.isSet[param::crunch] = true;
    // Two pushes before one block merge per parameter: drive takes the newer 0.4, mix keeps 0.5
    // from the first, and the NaN for crunch is dropped, leaving its 0.25.
    p.pushUiValues (first);
    p.pushUiValues (second);

    auto b = testSignal (2, 64);
    run (p, b);
    EXPECT_EQ (probe.engine().targetValue (param::drive), 0.4);
    EXPECT_EQ (probe.engine().targetValue (param::mix), 0.5);
    EXPECT_EQ (probe.engine().targetValue (param::crunch), 0.25);

    // Stepped values are made whole and clamped, and take effect at once.
    ParamValueSet steps;
    steps.values[param::eNote] = 2.5;
    steps.isSet[param::eNote] = true;
    steps.values[param::console] = 9.0;
    steps.isSet[param::console] = true;
    steps.values[param::chip] = -2.0;
    steps.isSet[param::chip] = true;
    // Stepped parameters are rounded and clamped: eNote 2.5 becomes 3, console 9 is held at 3,
    // chip -2 at 0, and eNote's current value equals its target in the same block.
    p.pushUiValues (steps);
    run (p, b);
    EXPECT_EQ (probe.engine().targetValue (param::eNote), 3.0);
    EXPECT_EQ (probe.engine().currentValue (param::eNote), 3.0);
    EXPECT_EQ (probe.engine().targetValue (param::console), 3.0);
    EXPECT_EQ (probe.engine().targetValue (param::chip), 0.0);

    // A busy lock leaves the values pending for a later block.
    ParamValueSet later;
    later.values[param::drive] = 0.9;
    later.isSet[param::drive] = true;
    p.pushUiValues (later);
    // A block run while the UI-values lock is held leaves drive at 0.4; the pushed 0.9 stays
    // pending and lands on the next block.
    probe.uiValuesLock().enter();
    run (p, b);
    probe.uiValuesLock().exit();
    EXPECT_EQ (probe.engine().targetValue (param::drive), 0.4);
    run (p, b);
    EXPECT_EQ (probe.engine().targetValue (param::drive), 0.9);
}

TEST (AudioCallback, HostParametersReachTheEngineAndNonNumbersDoNot)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 64);
    auto b = testSignal (2, 64);
    // The host's normalised 1/12 for eNote lands as step 1 in both target and current; drive's
    // 0.6f is compared as that float's double value.
    parameterById (p, "eNote")->setValueNotifyingHost (1.0f / 12.0f);
    parameterById (p, "drive")->setValueNotifyingHost (0.6f);
    run (p, b);
    EXPECT_EQ (probe.engine().targetValue (param::eNote), 1.0);
    EXPECT_EQ (probe.engine().currentValue (param::eNote), 1.0);
    EXPECT_DOUBLE_EQ (probe.engine().targetValue (param::drive), 0.6f);

    // NaN is written straight into the parameter; the engine keeps its last target 0.6.
    parameterById (p, "drive")->setValue (std::numeric_limits<float>::quiet_NaN());
    run (p, b);
    EXPECT_DOUBLE_EQ (probe.engine().targetValue (param::drive), 0.6f);
}

TEST (AudioCallback, PlayHeadTempoBeatAndTransport)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    TestPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 480);
    auto b = testSignal (2, 480);

    // Beat is ppq at block start plus the block's length in beats: 8 + 480/48000 × 90/60 = 8.015.
    head.bpm = 90.0;
    head.playing = true;
    head.ppq = 8.0;
    run (p, b);
    EXPECT_DOUBLE_EQ (p.hostBpm.load(), 90.0);
    EXPECT_EQ (p.hostPlaying.load(), 1);
    EXPECT_NEAR (probe.lastBeatPosition(), 8.0 + 480.0 / 48000.0 * 1.5, 1e-12);

    // Pre-roll and non-numbers: the beat runs on from where it stood, the tempo stays.
    const double before = probe.lastBeatPosition();
    // A negative ppq and an infinite tempo are both ignored: hostBpm stays 90 and the beat moves
    // on another 0.015 from where it stood.
    head.ppq = -4.0;
    head.bpm = std::numeric_limits<double>::infinity();
    run (p, b);
    EXPECT_DOUBLE_EQ (p.hostBpm.load(), 90.0);
    EXPECT_NEAR (probe.lastBeatPosition(), before + 480.0 / 48000.0 * 1.5, 1e-12);

    // No reading: everything keeps its value.
    head.answers = false;
    // With the play head giving no reading, hostPlaying keeps its 1 from before.
    run (p, b);
    EXPECT_EQ (p.hostPlaying.load(), 1);

    // A zero host tempo falls back to the loop's, then to 120.
    head.answers = true;
    head.bpm = 0.0;
    head.playing = false;
    const double start = probe.lastBeatPosition();
    // No loop is installed, so a zero tempo falls through to 120: 0.01 s at 2 beats a second adds
    // 0.02.
    run (p, b);
    EXPECT_NEAR (probe.lastBeatPosition(), start + 480.0 / 48000.0 * 2.0, 1e-12);
}

TEST (AudioCallback, InstalledLoopReplacesTheInputAndWraps)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 64);
    setBypass (p, true); // the output is then the engine's input exactly
    // Loop of 100 samples at gain 0.5; the first block plays positions 0..63.
    p.installLoopPlay (rampLoop (100, 0.5f));
    p.loopPlaying.store (1);

    auto b = testSignal (2, 64);
    run (p, b);
    run (p, b); // positions 64..99 then 0..27
    for (int k = 0; k < 64; ++k)
    {
        // Second block: k=0 is position 64, value 65/64 × 0.5; k=36 wraps to position 0, value
        // 1/64 × 0.5.
        const int pos = (64 + k) % 100;
        ASSERT_EQ (b.getSample (0, k), static_cast<float> (pos + 1) / 64.0f * 0.5f) << k;
        ASSERT_EQ (b.getSample (1, k), -static_cast<float> (pos + 1) / 64.0f * 0.5f) << k;
    }
    // After 128 samples through a 100-sample loop the read position is 128 - 100 = 28.
    EXPECT_EQ (probe.loopReadPos(), 28.0);

    // A shorter loop installed later restarts at 0 when the position is past it.
    p.installLoopPlay (rampLoop (20, 1.0f));
    // Position 28 is past the 20-sample loop, so it restarts at 0: first output 1/64 at gain 1.
    run (p, b);
    EXPECT_EQ (b.getSample (0, 0), 1.0f / 64.0f);

    // "stop" keeps the position; the host input comes back.
    p.loopPlaying.store (0);
    auto again = testSignal (2, 64);
    const auto copy = again;
    // With loopPlaying at 0 the host input passes through the bypass again.
    run (p, again);
    EXPECT_EQ (again.getSample (1, 5), copy.getSample (1, 5));

    // A new host rate starts playback again at 0 and prepares the loop anew.
    p.setLoopSource (testSignal (2, 1000), 48000.0, "loop", 0.0);
    const int generation = probe.loopGeneration();
    // A new rate after setLoopSource resets the read position and raises the loop generation by
    // one.
    p.prepareToPlay (44100.0, 64);
    EXPECT_EQ (probe.loopReadPos(), 0.0);
    EXPECT_EQ (probe.loopGeneration(), generation + 1);
}

TEST (AudioCallback, HostPlaybackStartEndsTheAudition)
{
    QuillmereProcessor p;
    TestPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 64);
    p.installLoopPlay (rampLoop (100, 1.0f));
    p.loopPlaying.store (1);
    auto b = testSignal (2, 64);
    run (p, b);
    EXPECT_EQ (p.loopPlaying.load(), 1);

    // Transport going from stopped to playing ends the audition; a host already playing leaves a
    // later one alone.
    head.playing = true;
    run (p, b);
    EXPECT_EQ (p.loopPlaying.load(), 0);

    // A host that stays playing does not end an audition started later.
    p.loopPlaying.store (1);
    run (p, b);
    EXPECT_EQ (p.loopPlaying.load(), 1);
}

TEST (AudioCallback, SignalTimeMovesOnlyForNonSilentHostInput)
{
    QuillmereProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    run (p, silent);
    // -1.0e9 means no signal seen yet; silent host input leaves it there.
    EXPECT_EQ (p.lastSignalMs.load(), -1.0e9);

    p.installLoopPlay (rampLoop (100, 1.0f));
    p.loopPlaying.store (1);
    auto b = testSignal (2, 64);
    // Loop audio does not count as host signal.
    run (p, b);
    EXPECT_EQ (p.lastSignalMs.load(), -1.0e9);

    p.loopPlaying.store (0);
    run (p, b);
    EXPECT_GT (p.lastSignalMs.load(), 0.0);
}

TEST (AudioCallback, StandaloneHearsOnlyTheLoop)
{
    // setTypeOfNextNewPlugin applies to processors created after it, so it is reset once this one
    // is destroyed.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    {
        QuillmereProcessor p;
        p.prepareToPlay (48000.0, 64);
        setBypass (p, true);
        auto b = testSignal (2, 64);
        run (p, b);
        // As a standalone with no loop playing, the output is silent and the host input does not
        // set signal time.
        EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);
        EXPECT_EQ (p.lastSignalMs.load(), -1.0e9);
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
}

TEST (AudioCallback, HitsAreDetectedWhileAnEditorReadsTheMeters)
{
    // Blocks of 4800 samples, ten to a second, each opening with a kick.
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 4800);
    auto hitsOfNextBlock = [&p, &probe] {
        juce::AudioBuffer<float> b (2, 4800);
        for (int k = 0; k < 4800; ++k)
        {
            const double t = k / 48000.0;
            // A 55 Hz sine starting at 0.9 and decaying as exp(-18t), so each block opens loud and
            // fades.
            const auto x = static_cast<float> (0.9 * std::exp (-t * 18.0) * std::sin (2.0 * M_PI * 55.0 * t));
            b.setSample (0, k, x);
            b.setSample (1, k, x);
        }
        run (p, b);
        return probe.engine().publishedMeters().hitCount;
    };
    // Hit detection runs only within a second of the last readMeters: ten blocks of 4800 at 48000
    // Hz fill that second, and the eleventh finds none.
    EXPECT_EQ (hitsOfNextBlock(), 0) << "no editor has read the meters";
    bool fresh = false;
    p.readMeters (fresh);
    for (int block = 0; block < 10; ++block)
        EXPECT_GT (hitsOfNextBlock(), 0) << "block " << block << " of the second after a read";
    EXPECT_EQ (hitsOfNextBlock(), 0) << "a second after the last read";
}

TEST (AudioCallback, BusyMeterLockKeepsTheBlocksMetersForLater)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 2048);
    auto b = testSignal (2, 2048);
    // With the meter lock held, the block's meters stay pending, so the next read reports not
    // fresh.
    probe.meterLock().enter();
    run (p, b); // the engine publishes, the lock is busy
    probe.meterLock().exit();
    bool fresh = true;
    p.readMeters (fresh);
    EXPECT_FALSE (fresh);

    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length block still hands the pending meters over.
    run (p, empty);
    const auto meters = p.readMeters (fresh);
    EXPECT_TRUE (fresh);
    EXPECT_GT (meters.inPeak, 0.0);
}
