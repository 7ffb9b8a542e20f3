#include "LoopFixtures.h"

#include <gtest/gtest.h>

namespace
{
void giveLoop (Audition& a, int samples, double rate, double bpm, Audition::Host host)
{
    a.setLoopSource (clickLoop (2, samples, 48000.0, 120.0), rate, "loop", bpm, host);
}

void waitForJobs (const Audition& a)
{
    ASSERT_TRUE (runMessagesUntil ([&] { return ! a.preparing(); }));
}

// The notice waiting for the page, as "loaded|name|reason", or "" for none.
juce::String takeNotice (Audition& a)
{
    Audition::LoopNotice notice;
    if (! a.takeLoopNotice (notice))
        return {};
    return juce::String (notice.loaded ? "loaded" : "refused") + "|" + notice.name + "|" + notice.reason;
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
        EXPECT_DOUBLE_EQ (Audition::stretchRatioFor (c.host, c.loop), c.ratio) << c.host << " / " << c.loop;
}

TEST (LoopScheduling, TempoAndRateThresholds)
{
    Audition a;
    EXPECT_EQ (a.generation(), 0);

    giveLoop (a, 2000, 48000.0, 100.0, { 0.0, 48000.0 });
    EXPECT_EQ (a.generation(), 1);
    EXPECT_DOUBLE_EQ (a.loopBpm.load(), 100.0);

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
        a.refreshLoopForHost ({ s.bpm, s.rate });
        EXPECT_EQ (a.generation(), s.generation) << s.name;
    }
    waitForJobs (a);
}

TEST (LoopScheduling, UnknownTempoIsPreparedOnlyWhenAsked)
{
    Audition a;
    giveLoop (a, 2000, 44100.0, 0.0, { 0.0, 48000.0 });
    EXPECT_EQ (a.generation(), 1);
    a.refreshLoopForHost ({ 140.0, 48000.0 });
    EXPECT_EQ (a.generation(), 1);
    a.scheduleLoopPrepare ({ 140.0, 96000.0 });
    EXPECT_EQ (a.generation(), 2);

    // A tempo outside 20..400 counts as unknown, and the page is told; one
    // that is not a number is unknown without a word, as 0 is.
    struct Case
    {
        double bpm;
        const char* notice;
    };
    const Case cases[] = {
        { 500.0, "loaded|loop|loop plays at its own tempo: 500 BPM is outside 20 to 400 BPM" },
        { 5.25, "loaded|loop|loop plays at its own tempo: 5.25 BPM is outside 20 to 400 BPM" },
        { std::nan (""), "" },
        { 0.0, "" },
    };
    for (const auto& c : cases)
    {
        giveLoop (a, 2000, 44100.0, c.bpm, { 140.0, 96000.0 });
        EXPECT_EQ (a.loopBpm.load(), 0.0) << c.bpm;
        EXPECT_EQ (a.source()->bpm, 0.0) << c.bpm;
        EXPECT_EQ (takeNotice (a), c.notice) << c.bpm;
    }
    waitForJobs (a);
}

TEST (LoopScheduling, SourcesAreCheckedBeforeTheyAreKept)
{
    Audition a;
    const Audition::Host host { 0.0, 48000.0 };
    for (double rate : { 0.0, 7999.0, 400000.0, std::nan ("") })
    {
        giveLoop (a, 1000, rate, 100.0, host);
        EXPECT_EQ (a.source(), nullptr) << rate;
        EXPECT_EQ (takeNotice (a), "refused|loop|refused sample rate outside 8 to 384 kHz") << rate;
    }
    EXPECT_EQ (a.generation(), 0);

    auto audio = clickLoop (1, 100, 48000.0, 120.0);
    a.setLoopSource (std::move (audio), 48000.0, "mono", 120.0, host);
    EXPECT_EQ (audio.getNumSamples(), 0); // moved in, left empty
    ASSERT_NE (a.source(), nullptr);
    EXPECT_EQ (a.source()->audio.getNumChannels(), 1);
    EXPECT_EQ (takeNotice (a), "");
    waitForJobs (a);
}

// A host tempo beyond 16 times the loop's starts nothing and is told once;
// as nothing was prepared at it, the host's return into reach prepares the
// loop, even when the return is a step smaller than 0.05 BPM.
TEST (LoopScheduling, AStretchOutOfReachIsToldAndPreparedOnTheHostsReturn)
{
    Audition a;
    giveLoop (a, 2000, 48000.0, 100.0, { 100.0, 48000.0 });
    EXPECT_EQ (a.generation(), 1);

    struct Step
    {
        const char* name;
        double host;
        int generation;
        const char* notice;
    };
    const Step steps[] = {
        { "beyond 16 times", 1600.03, 1, "loaded|loop|loop waits for a host tempo it can follow: 1600.03 BPM is more than 16 times faster than its 100 BPM" },
        { "still beyond, told once", 1600.04, 1, "" },
        { "back within reach by 0.03", 1600.0, 2, "" },
        { "beyond, slower", 6.0, 2, "loaded|loop|loop waits for a host tempo it can follow: 6 BPM is more than 16 times slower than its 100 BPM" },
        { "back to the tempo prepared last: nothing to do", 1600.0, 2, "" },
        { "elsewhere within reach", 120.0, 3, "" },
    };
    for (const auto& s : steps)
    {
        a.refreshLoopForHost ({ s.host, 48000.0 });
        EXPECT_EQ (a.generation(), s.generation) << s.name;
        EXPECT_EQ (takeNotice (a), s.notice) << s.name;
    }
    waitForJobs (a);
}

// A loop that would pass 2^24 samples once prepared is told, and the loop
// installed before stays.
TEST (LoopScheduling, ALoopTooLongOncePreparedIsTold)
{
    Audition a;
    const Audition::Host host { 0.0, 48000.0 };
    giveLoop (a, 1000, 48000.0, 0.0, host);
    ASSERT_TRUE (runMessagesUntil ([&] { return a.installedLoop() != nullptr; }));
    const auto before = a.installedLoop();

    juce::AudioBuffer<float> longLoop (1, 3000000); // 375 s at 8 kHz: 18 million samples at 48 kHz
    longLoop.clear();
    a.setLoopSource (std::move (longLoop), 8000.0, "Long", 0.0, host);
    juce::String notice;
    ASSERT_TRUE (runMessagesUntil ([&] { return (notice = takeNotice (a)).isNotEmpty(); }));
    EXPECT_EQ (notice, "loaded|Long|Long is too long to play at 48000 Hz: 18000000 samples once prepared, at most 16777216");
    EXPECT_EQ (a.installedLoop(), before);
}

TEST (LoopScheduling, PreparedLoopIsInstalledOnTheMessageThread)
{
    Audition a;
    giveLoop (a, 20000, 44100.0, 100.0, { 120.0, 48000.0 });
    ASSERT_TRUE (runMessagesUntil ([&] { return a.installedLoop() != nullptr; }));
    // 20000 samples at 44.1 kHz are 21769 at 48 kHz, then 1.2 times faster.
    EXPECT_EQ (a.installedLoop()->audio.getNumSamples(), 18141);
    EXPECT_DOUBLE_EQ (a.installedLoop()->stretchRatio, 1.2);
    waitForJobs (a);
}

TEST (LoopScheduling, OnlyTheNewestLoopIsEverInstalled)
{
    Audition a;
    const Audition::Host host { 120.0, 48000.0 };
    giveLoop (a, 400000, 48000.0, 100.0, host); // slow to stretch
    giveLoop (a, 3000, 48000.0, 0.0, host);     // quick, not stretched
    waitForJobs (a);
    ASSERT_TRUE (runMessagesUntil ([&] { return a.installedLoop() != nullptr; }));
    runMessagesUntil ([] { return false; }, 200); // anything still posted arrives now
    EXPECT_EQ (a.installedLoop()->audio.getNumSamples(), 3000);
}

TEST (LoopScheduling, ClosingDuringAPreparationInstallsNothing)
{
    std::weak_ptr<const Audition::LoopSrc> source;
    {
        Audition a;
        giveLoop (a, 400000, 44100.0, 100.0, { 120.0, 48000.0 });
        source = a.source();
        EXPECT_TRUE (a.preparing());
    } // cancels the job and joins its thread
    runMessagesUntil ([] { return false; }, 100);
    EXPECT_TRUE (source.expired());
}

// With the editor open, a host tempo ramp asks for a new preparation on every
// tick: each one outdates the last, and the loop installed at the end is the
// one for the final tempo.
TEST (LoopScheduling, ATempoRampEndsWithTheLoopForTheFinalTempo)
{
    Audition a;
    giveLoop (a, 96000, 48000.0, 100.0, { 100.0, 48000.0 });

    for (int tick = 1; tick <= 300; ++tick)
    {
        a.refreshLoopForHost ({ 100.0 + 40.0 * tick / 300.0, 48000.0 });
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    EXPECT_EQ (a.generation(), 301);
    ASSERT_TRUE (runMessagesUntil ([&] {
        const auto loop = a.installedLoop();
        return loop != nullptr && loop->stretchRatio == 140.0 / 100.0;
    }));
    EXPECT_EQ (a.installedLoop()->audio.getNumSamples(), 68571); // 96000 / 1.4
}
