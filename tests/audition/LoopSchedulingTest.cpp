#include "LoopFixtures.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

namespace
{
void giveLoop (QuillmereProcessor& p, int samples, double rate, double bpm)
{
    p.setLoopSource (clickLoop (2, samples, 48000.0, 120.0), rate, "loop", bpm);
}

void waitForJobs (ProcessorProbe& probe)
{
    ASSERT_TRUE (runMessagesUntil ([&] { return ! probe.preparing(); }));
}
} // namespace

TEST (LoopScheduling, StretchRatio)
{
    struct Case
    {
        double host;
        double loop;
        double ratio;
    };
    const Case cases[] = {
        { 120.0, 100.0, 1.2 },
        { 100.04, 100.0, 1.0 },
        { 100.06, 100.0, 1.0006 },
        { 0.0, 100.0, 1.0 },
        { 120.0, 0.0, 1.0 },
        { 60.0, 120.0, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (QuillmereProcessor::stretchRatioFor (c.host, c.loop), c.ratio) << c.host << " / " << c.loop;
}

TEST (LoopScheduling, TempoAndRateThresholds)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (probe.loopGeneration(), 0);

    giveLoop (p, 2000, 48000.0, 100.0);
    EXPECT_EQ (probe.loopGeneration(), 1);
    EXPECT_DOUBLE_EQ (p.loopBpm.load(), 100.0);

    struct Step
    {
        const char* name;
        double bpm;
        double rate;
        int generation;
    };
    const Step steps[] = {
        { "host tempo appears", 120.0, 48000.0, 2 },
        { "nothing moved", 120.0, 48000.0, 2 },
        { "tempo moves 0.04", 120.04, 48000.0, 2 },
        { "tempo moves 0.06", 120.06, 48000.0, 3 },
        { "rate moves 0.5 Hz", 120.06, 48000.5, 3 },
        { "rate moves 1 Hz", 120.06, 48001.0, 4 },
        // A host tempo that would stretch past 16x keeps the installed loop.
        { "absurd tempo", 2000.0, 48001.0, 4 },
        { "back to sense", 130.0, 48001.0, 5 },
    };
    for (const auto& s : steps)
    {
        p.hostBpm.store (s.bpm);
        p.currentSampleRate.store (s.rate);
        p.refreshLoopForHost();
        EXPECT_EQ (probe.loopGeneration(), s.generation) << s.name;
    }
    waitForJobs (probe);
}

TEST (LoopScheduling, UnknownTempoIsPreparedOnlyByPrepareToPlay)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 512);
    giveLoop (p, 2000, 44100.0, 0.0);
    EXPECT_EQ (probe.loopGeneration(), 1);
    p.hostBpm.store (140.0);
    p.refreshLoopForHost();
    EXPECT_EQ (probe.loopGeneration(), 1);
    p.prepareToPlay (96000.0, 512);
    EXPECT_EQ (probe.loopGeneration(), 2);

    // A tempo outside 20..400 or not a number counts as unknown.
    for (double bpm : { 500.0, 5.0, std::nan ("") })
    {
        giveLoop (p, 2000, 44100.0, bpm);
        EXPECT_EQ (p.loopBpm.load(), 0.0);
        EXPECT_EQ (probe.loopSource()->bpm, 0.0);
    }
    waitForJobs (probe);
}

TEST (LoopScheduling, SourcesAreCheckedBeforeTheyAreKept)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 512);
    for (double rate : { 0.0, 7999.0, 400000.0, std::nan ("") })
    {
        giveLoop (p, 1000, rate, 100.0);
        EXPECT_EQ (probe.loopSource(), nullptr) << rate;
    }
    EXPECT_EQ (probe.loopGeneration(), 0);

    auto audio = clickLoop (1, 100, 48000.0, 120.0);
    audio.setSample (0, 3, std::numeric_limits<float>::infinity());
    audio.setSample (0, 4, std::nanf (""));
    p.setLoopSource (std::move (audio), 48000.0, "bad samples", 120.0);
    EXPECT_EQ (audio.getNumSamples(), 0); // moved in, left empty
    ASSERT_NE (probe.loopSource(), nullptr);
    EXPECT_EQ (probe.loopSource()->audio.getNumChannels(), 1);
    EXPECT_EQ (probe.loopSource()->audio.getSample (0, 3), 0.0f);
    EXPECT_EQ (probe.loopSource()->audio.getSample (0, 4), 0.0f);
    waitForJobs (probe);
}

TEST (LoopScheduling, PreparedLoopIsInstalledOnTheMessageThread)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 512);
    p.hostBpm.store (120.0);
    giveLoop (p, 20000, 44100.0, 100.0);
    ASSERT_TRUE (runMessagesUntil ([&] { return probe.installedLoop() != nullptr; }));
    // 20000 samples at 44.1 kHz are 21769 at 48 kHz, then 1.2 times faster.
    EXPECT_EQ (probe.installedLoop()->audio.getNumSamples(), 18141);
    EXPECT_DOUBLE_EQ (probe.installedLoop()->stretchRatio, 1.2);
    waitForJobs (probe);
}

TEST (LoopScheduling, OnlyTheNewestLoopIsEverInstalled)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 512);
    p.hostBpm.store (120.0);
    giveLoop (p, 400000, 48000.0, 100.0); // slow to stretch
    giveLoop (p, 3000, 48000.0, 0.0);     // quick, not stretched
    waitForJobs (probe);
    ASSERT_TRUE (runMessagesUntil ([&] { return probe.installedLoop() != nullptr; }));
    runMessagesUntil ([] { return false; }, 200); // anything still posted arrives now
    EXPECT_EQ (probe.installedLoop()->audio.getNumSamples(), 3000);
}

TEST (LoopScheduling, ClosingDuringAPreparationInstallsNothing)
{
    std::weak_ptr<const QuillmereProcessor::LoopSrc> source;
    {
        QuillmereProcessor p;
        ProcessorProbe probe { p };
        p.prepareToPlay (48000.0, 512);
        p.hostBpm.store (120.0);
        giveLoop (p, 400000, 44100.0, 100.0);
        source = probe.loopSource();
        EXPECT_TRUE (probe.preparing());
    } // cancels the job and joins its thread
    runMessagesUntil ([] { return false; }, 100);
    EXPECT_TRUE (source.expired());
}

// With the editor open, a host tempo ramp asks for a new preparation on every
// tick: each one outdates the last, and the loop installed at the end is the
// one for the final tempo.
TEST (LoopScheduling, ATempoRampEndsWithTheLoopForTheFinalTempo)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    p.prepareToPlay (48000.0, 512);
    p.hostBpm.store (100.0);
    giveLoop (p, 96000, 48000.0, 100.0);

    for (int tick = 1; tick <= 300; ++tick)
    {
        p.hostBpm.store (100.0 + 40.0 * tick / 300.0);
        p.refreshLoopForHost();
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    EXPECT_EQ (probe.loopGeneration(), 301);
    ASSERT_TRUE (runMessagesUntil ([&] {
        const auto loop = probe.installedLoop();
        return loop != nullptr && loop->stretchRatio == 140.0 / 100.0;
    }));
    EXPECT_EQ (probe.installedLoop()->audio.getNumSamples(), 68571); // 96000 / 1.4
}
