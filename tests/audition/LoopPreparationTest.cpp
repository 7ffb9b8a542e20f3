/*
 * Checks Audition::prepareLoopJob, which turns a LoopSrc into a LoopPlay at a host rate and
 * stretch ratio. The tests cover the two output channels, the output length, sound through the
 * whole stretched result, and the gain that sets the peak. They also cover the sources and ratios
 * it refuses, the length it reports for loops too long to prepare, cancellation, and samples that
 * are not finite. Sources come from clickLoop and sourceOf in LoopFixtures.h.
 */
#include "LoopFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (LoopPreparation, ChannelsAlwaysBecomeTwo)
{
    // At equal source and host rates the mono channel is copied into both output channels.
    auto mono = Audition::prepareLoopJob (sourceOf (clickLoop (1, 4000, 48000.0, 120.0), 48000.0), 48000.0, 1.0);
    ASSERT_NE (mono, nullptr);
    ASSERT_EQ (mono->audio.getNumChannels(), 2);
    for (int k = 0; k < 4000; k += 7)
        ASSERT_EQ (mono->audio.getSample (0, k), mono->audio.getSample (1, k));

    // Only the first two of four channels are kept, unchanged, so they are compared against a copy
    // taken before the move.
    auto four = clickLoop (4, 4000, 48000.0, 120.0);
    const auto original = four;
    auto first2 = Audition::prepareLoopJob (sourceOf (std::move (four), 48000.0), 48000.0, 1.0);
    ASSERT_NE (first2, nullptr);
    for (int k = 0; k < 4000; k += 7)
    {
        ASSERT_EQ (first2->audio.getSample (0, k), original.getSample (0, k));
        ASSERT_EQ (first2->audio.getSample (1, k), original.getSample (1, k));
    }
}

TEST (LoopPreparation, LengthsForRatesAndRatios)
{
    struct Case
    {
        const char* name;
        int n;
        double sourceRate;
        double hostRate;
        double ratio;
        int length;
    };
    // Length is n times hostRate over sourceRate, divided by the ratio and rounded. For example
    // 10000 × 48000 / 44100 is 10884.35, giving 10884. 44100 × 96000 / 44100 / 0.8 gives 120000,
    // and 1000 / 1.2 is 833.3, giving 833. Rate gaps under 1 Hz and ratios within 1e-6 of 1 leave
    // the length as n.
    const Case cases[] = {
        { "same rate, copied", 10000, 44100.0, 44100.0, 1.0, 10000 },
        { "within 1 Hz, copied", 10000, 44100.0, 44100.5, 1.0, 10000 },
        { "44.1 to 48 kHz", 10000, 44100.0, 48000.0, 1.0, 10884 }, // 10884.35
        { "48 to 44.1 kHz", 10000, 48000.0, 44100.0, 1.0, 9188 },  // 9187.5, halves to even
        { "ratio within 1e-6 of 1", 10000, 48000.0, 48000.0, 1.0000005, 10000 },
        { "ratio 1.2", 60000, 48000.0, 48000.0, 1.2, 50000 },
        { "worked example", 192000, 48000.0, 48000.0, 1.2, 160000 },
        { "ratio 0.8 at 96 kHz from 44.1", 44100, 44100.0, 96000.0, 0.8, 120000 },
        { "shorter than the stretcher", 1000, 48000.0, 48000.0, 1.2, 833 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto play = Audition::prepareLoopJob (sourceOf (clickLoop (2, c.n, c.sourceRate, 100.0), c.sourceRate), c.hostRate,
                                              c.ratio);
        ASSERT_NE (play, nullptr);
        EXPECT_EQ (play->audio.getNumSamples(), c.length);
        // The ratio is recorded as asked even when it was too close to 1 to change the length.
        EXPECT_DOUBLE_EQ (play->stretchRatio, c.ratio);
    }
}

TEST (LoopPreparation, StretchedLoopIsWrittenEverywhere)
{
    auto play = Audition::prepareLoopJob (sourceOf (clickLoop (2, 192000, 48000.0, 100.0), 48000.0, 100.0), 48000.0, 1.2);
    ASSERT_NE (play, nullptr);
    ASSERT_EQ (play->audio.getNumSamples(), 160000);
    // Sound in the main pass and in the flushed tail, nothing but numbers.
    EXPECT_GT (play->audio.getMagnitude (0, 0, 150000), 0.01f);
    EXPECT_GT (play->audio.getMagnitude (0, 155000, 5000), 0.0f);
    for (int k = 0; k < 160000; k += 3)
        ASSERT_TRUE (std::isfinite (play->audio.getSample (1, k)));
}

// A loop shorter than the stretcher's start-up plays, resampled, not as silence.
TEST (LoopPreparation, TooShortToStretchStillSounds)
{
    // 1000 samples at ratio 1.2 come out as 833 that still reach above 0.1 from a 0.5 peak.
    auto play = Audition::prepareLoopJob (sourceOf (clickLoop (2, 1000, 48000.0, 100.0, 0.5f), 48000.0), 48000.0, 1.2);
    ASSERT_NE (play, nullptr);
    EXPECT_EQ (play->audio.getNumSamples(), 833);
    EXPECT_GT (play->audio.getMagnitude (0, 833), 0.1f);
}

TEST (LoopPreparation, GainBringsThePeakToHalf)
{
    struct Case
    {
        float peak;
        float gain;
    };
    // Gain is 0.5 over the absolute peak, capped at 2: a peak of 0.25 gives 2, 1 gives 0.5, while
    // 0.1 and silence also give 2.
    for (auto c : { Case { 0.25f, 2.0f }, Case { 0.1f, 2.0f }, Case { 0.5f, 1.0f }, Case { 1.0f, 0.5f },
                    Case { 0.0f, 2.0f } })
    {
        juce::AudioBuffer<float> audio (2, 100);
        audio.clear();
        if (c.peak > 0.0f)
            audio.setSample (1, 40, -c.peak);
        auto play = Audition::prepareLoopJob (sourceOf (std::move (audio), 48000.0), 48000.0, 1.0);
        ASSERT_NE (play, nullptr);
        EXPECT_FLOAT_EQ (play->gain, c.gain) << "peak " << c.peak;
    }
    EXPECT_FLOAT_EQ (Audition::LoopPlay().gain, 1.0f);
}

TEST (LoopPreparation, RefusesWhatItCannotBound)
{
    struct Case
    {
        const char* name;
        int n;
        double sourceRate;
        double hostRate;
        double ratio;
        double tooLong; // the length told for a loop too long to prepare, else 0
    };
    // tooLong is the length the result would have had. For example 1048576 × 384000 / 8000 is
    // 50331648, and (2^20 + 1) × 16 is 16777232; both are above the 2^24 cap. Rate, ratio and
    // empty refusals report 0.
    const Case cases[] = {
        { "source rate too low", 1000, 7999.0, 48000.0, 1.0, 0.0 },
        { "source rate too high", 1000, 400000.0, 48000.0, 1.0, 0.0 },
        { "source rate not a number", 1000, std::nan (""), 48000.0, 1.0, 0.0 },
        { "ratio past 16", 1000, 48000.0, 48000.0, 17.0, 0.0 },
        { "ratio under 1/16", 1000, 48000.0, 48000.0, 0.05, 0.0 },
        { "resampled past the cap", 1 << 20, 8000.0, 384000.0, 1.0, 50331648.0 },
        { "stretched past the cap", (1 << 20) + 1, 48000.0, 48000.0, 1.0 / 16.0, 16777232.0 },
        { "source past the cap", (1 << 24) + 1, 48000.0, 48000.0, 1.0, 16777217.0 },
        { "no samples", 0, 48000.0, 48000.0, 1.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> audio (1, c.n);
        audio.clear();
        double tooLong = 0.0;
        EXPECT_EQ (Audition::prepareLoopJob (sourceOf (std::move (audio), c.sourceRate), c.hostRate, c.ratio, {}, &tooLong), nullptr)
            << c.name;
        EXPECT_EQ (tooLong, c.tooLong) << c.name;
    }
    // A cancel check that is true from the start gives no result.
    auto cancelled = Audition::prepareLoopJob (sourceOf (clickLoop (2, 48000, 44100.0, 100.0), 44100.0), 48000.0, 1.2,
                                               [] { return true; });
    EXPECT_EQ (cancelled, nullptr);
}

TEST (LoopPreparation, SamplesThatAreNotFiniteBecomeSilence)
{
    // At 48000 the loop is copied, so samples 3 and 4 come out as exact zeros; since the mono
    // channel is doubled, channel 1 is zero too. At 44100 it is resampled, and only finiteness is
    // checked.
    for (const double hostRate : { 48000.0, 44100.0 }) // copied, then resampled
    {
        auto audio = clickLoop (1, 2000, 48000.0, 120.0);
        audio.setSample (0, 3, std::numeric_limits<float>::infinity());
        audio.setSample (0, 4, std::nanf (""));
        const auto play = Audition::prepareLoopJob (sourceOf (std::move (audio), 48000.0), hostRate, 1.0);
        ASSERT_NE (play, nullptr);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < play->audio.getNumSamples(); ++k)
                ASSERT_TRUE (std::isfinite (play->audio.getSample (ch, k))) << hostRate << " " << k;
        if (hostRate == 48000.0)
        {
            EXPECT_EQ (play->audio.getSample (0, 3), 0.0f);
            EXPECT_EQ (play->audio.getSample (1, 4), 0.0f);
        }
        // Gain follows the peak of the cleaned result, so the infinity plays no part in it.
        EXPECT_EQ (play->gain, 0.5f / play->audio.getMagnitude (0, play->audio.getNumSamples()));
    }
}
