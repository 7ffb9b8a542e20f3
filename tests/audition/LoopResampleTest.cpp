#include "LoopFixtures.h"

#include <gtest/gtest.h>

#include <atomic>

// The job resamples in chunks so that it can stop part way; chunked or not,
// every sample is the one a single pass over the whole loop gives, including
// the zeros read past the end of the input.
TEST (LoopResample, ChunkedResamplingMatchesOnePass)
{
    struct Case
    {
        double sourceRate;
        int n;
    };
    for (const Case c : { Case { 44100.0, 100000 }, Case { 96000.0, 150001 }, Case { 22050.0, 40000 } })
    {
        SCOPED_TRACE (c.sourceRate);
        auto audio = clickLoop (2, c.n, c.sourceRate, 100.0);
        const int m = static_cast<int> (std::nearbyint (c.n * 48000.0 / c.sourceRate));
        std::vector<float> expected (static_cast<size_t> (m));
        juce::LagrangeInterpolator onePass;
        onePass.process (c.sourceRate / 48000.0, audio.getReadPointer (1), expected.data(), m, c.n, 0);

        auto play = Audition::prepareLoopJob (sourceOf (std::move (audio), c.sourceRate), 48000.0, 1.0);
        ASSERT_NE (play, nullptr);
        ASSERT_EQ (play->audio.getNumSamples(), m);
        for (int k = 0; k < m; ++k)
            ASSERT_EQ (play->audio.getSample (1, k), expected[static_cast<size_t> (k)]) << k;
    }
}

TEST (LoopResample, AStopRequestEndsTheJobWithoutAResult)
{
    std::atomic<int> checks { 0 };
    const auto stopAtThirdCheck = [&] { return ++checks >= 3; };
    auto play = Audition::prepareLoopJob (sourceOf (clickLoop (2, 200000, 44100.0, 100.0), 44100.0), 48000.0,
                                          1.0, stopAtThirdCheck);
    EXPECT_EQ (play, nullptr);
    EXPECT_EQ (checks.load(), 3); // stopped at the check, not at the end of a channel
}
