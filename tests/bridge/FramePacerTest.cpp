#include "editor/bridge/FramePacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
FrameSummary quiet()
{
    FrameSummary f;
    f.fresh = true;
    f.sampleRate = 48000.0;
    return f;
}

// Ticks every 33 ms from t = 0 after a first frame that was sent; returns
// how many of `ticks` frames made from `make` were sent.
int sentOf (FramePacer& pacer, int ticks, const std::function<FrameSummary (int)>& make, double& now)
{
    int sent = 0;
    for (int i = 0; i < ticks; ++i)
    {
        now += 33.0;
        sent += pacer.shouldSend (make (i), now) ? 1 : 0;
    }
    return sent;
}

struct PacingCase
{
    const char* what;
    std::function<FrameSummary (int)> make;
    int expected; // frames sent of 40 ticks (1.32 s) after a quiet start
};

void PrintTo (const PacingCase& c, std::ostream* os)
{
    *os << c.what;
}

class FramePacing : public testing::TestWithParam<PacingCase>
{
};

TEST_P (FramePacing, SendsWhatThePageNeeds)
{
    FramePacer pacer;
    double now = 0.0;
    ASSERT_TRUE (pacer.shouldSend (quiet(), now));
    EXPECT_EQ (sentOf (pacer, 40, GetParam().make, now), GetParam().expected);
}

FrameSummary with (std::function<void (FrameSummary&)> change)
{
    auto f = quiet();
    change (f);
    return f;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FramePacing,
    testing::Values (
        // A resting page gets one frame a second: the one at 1023 ms.
        PacingCase { "silence", [] (int) { return quiet(); }, 1 },
        PacingCase { "no meters at all", [] (int) { return with ([] (auto& f) { f.fresh = false; }); }, 1 },
        PacingCase { "a level above what shows", [] (int) { return with ([] (auto& f) { f.level = 0.001; }); }, 40 },
        PacingCase { "a level below what shows", [] (int) { return with ([] (auto& f) { f.level = 0.0004; }); }, 1 },
        PacingCase { "the loop playing", [] (int) { return with ([] (auto& f) { f.loopPlaying = true; }); }, 40 },
        PacingCase { "signal at the host input", [] (int) { return with ([] (auto& f) { f.hostAudio = true; }); }, 40 },
        PacingCase { "a hit on every tenth tick", [] (int i) { return with ([i] (auto& f) { f.hits = i % 10 == 0; }); }, 4 },
        PacingCase { "a glitch", [] (int i) { return with ([i] (auto& f) { f.glitches = i == 5; }); }, 2 },
        PacingCase { "a dropout", [] (int i) { return with ([i] (auto& f) { f.dropout = i == 5; }); }, 2 },
        PacingCase { "a host value", [] (int i) { return with ([i] (auto& f) { f.news = i == 5; }); }, 2 },
        // Each change goes at once; then the page rests again, one frame a
        // second after the last one sent.
        PacingCase { "a new host tempo", [] (int i) { return with ([i] (auto& f) { f.hostBpm = i < 5 ? 0.0 : 128.0; }); }, 2 },
        PacingCase { "the host playing", [] (int i) { return with ([i] (auto& f) { f.hostPlaying = i >= 5; }); }, 2 },
        PacingCase { "the host's bypass", [] (int i) { return with ([i] (auto& f) { f.bypassed = i >= 5 && i < 8; }); }, 3 },
        PacingCase { "a new sample rate", [] (int i) { return with ([i] (auto& f) { f.sampleRate = i < 5 ? 48000.0 : 44100.0; }); }, 2 }));

// After sound, the frames go on until the page's levels have fallen below
// what shows: one fresh quiet frame does it; without new meters the page's
// levels fall by 0.8 a frame, which takes frames of their own.
TEST (FramePacerTest, AfterSoundTheFramesGoOnUntilThePageShowsQuiet)
{
    // Fresh: the first quiet frame, then the once-a-second one at 1056 ms.
    // Not fresh: 1.0 x 0.8^34 is 5.1e-4 and 0.8^35 is 4.1e-4, so 35 frames.
    const std::pair<bool, int> cases[] = { { true, 2 }, { false, 35 } };
    for (const auto& [fresh, expectedTail] : cases)
    {
        FramePacer pacer;
        double now = 0.0;
        ASSERT_TRUE (pacer.shouldSend (with ([] (auto& f) { f.level = 1.0; }), now));
        const int tail = sentOf (
            pacer, 60, [fresh = fresh] (int) { return with ([fresh] (auto& f) { f.fresh = fresh; }); }, now);
        EXPECT_EQ (tail, expectedTail) << (fresh ? "fresh" : "not fresh");
    }
}

TEST (FramePacerTest, AResetPageGetsTheNextFrameAndAClockThatWentBackDoesNotStopTheFrames)
{
    FramePacer pacer;
    ASSERT_TRUE (pacer.shouldSend (quiet(), 5000.0));
    EXPECT_FALSE (pacer.shouldSend (quiet(), 5033.0));
    pacer.reset();
    EXPECT_TRUE (pacer.shouldSend (quiet(), 5066.0));
    EXPECT_TRUE (pacer.shouldSend (quiet(), 100.0));
}
} // namespace
