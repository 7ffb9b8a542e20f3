/*
 * Checks the pure helper formulas that turn normalised parameter values into rounded steps, choice
 * indices, table indices, effective bit depth and sample rate, and display numbers. The tests are
 * table-driven around edge cases: halves, values a hair off a boundary, negatives, NaN and
 * infinities. The expected values are exact, so these tests pin down both the rounding rules and
 * the arithmetic.
 */
#include "engine/Formulas.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (Formulas, RoundStepRoundsHalvesAwayAfterSixDecimals)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked: 0.7f is about 0.69999999, and times 15 that is about 10.4999998. Cut to six decimals
    // this becomes 10.5, which rounds away to 11. 10.4999994 stays at 10.499999 and gives 10, and
    // −2.5 goes down to −3.
    const struct
    {
        double x;
        int step;
    } cases[] = {
        { 7.5, 8 },
        { 10.5, 11 },
        { 0.7f * 15.0, 11 }, // the host's float 0.7 lands a hair below 10.5
        { 10.49999, 10 },
        { 10.4999994, 10 },
        { 10.4999996, 11 },
        { 0.0, 0 },
        { 0.4999, 0 },
        { 6.0, 6 },
        { -2.5, -3 },
        { -0.4, 0 },
        { nan, 0 },
        { std::numeric_limits<double>::infinity(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (roundStep (c.x), c.step) << c.x;
}

TEST (Formulas, NoisePitchStepIsTheSameForFloatAndDoubleValues)
{
    // The value is scaled to 0..15 and rounded as roundStep does, so double 0.7 and float 0.7 both
    // land on 11. Values outside 0..1 clamp to 0 or 15, and NaN gives 0.
    EXPECT_EQ (noisePitchStep (0.7), 11);
    EXPECT_EQ (noisePitchStep (static_cast<double> (0.7f)), 11);
    EXPECT_EQ (noisePitchStep (0.5), 8); // 7.5 goes up
    EXPECT_EQ (noisePitchStep (0.0), 0);
    EXPECT_EQ (noisePitchStep (1.0), 15);
    EXPECT_EQ (noisePitchStep (-3.0), 0);
    EXPECT_EQ (noisePitchStep (7.0), 15);
    EXPECT_EQ (noisePitchStep (std::nan ("")), 0);
    // The clock is the same constant divided by a per-step divisor: 160 at step 8, 4 at step 15
    // and 4068 at step 0.
    EXPECT_EQ (noiseClockHz (0.5), 1789773.0 / 160.0);
    EXPECT_EQ (noiseClockHz (1.0), 1789773.0 / 4.0);
    EXPECT_EQ (noiseClockHz (0.0), 1789773.0 / 4068.0);
}

TEST (Formulas, ChoiceIndexOfNormalisedValues)
{
    const struct
    {
        float v;
        int choices;
        int index;
    } cases[] = {
        { 1.0f / 6.0f, 4, 1 },
        { 0.16f, 4, 0 }, // console
        { 1.0f / 12.0f, 7, 1 },
        { 0.08f, 7, 0 }, // eNote
        { 0.5f, 2, 1 },
        { 0.49f, 2, 0 }, // nMode
        { 0.25f, 3, 1 },
        { 1.0f, 3, 2 }, // duty
        { 2.0f, 4, 3 },
        { -1.0f, 4, 0 },
        { 0.7f, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (choiceIndexOf (c.v, c.choices), c.index) << c.v << " of " << c.choices;
    EXPECT_EQ (choiceIndexOf (std::nan (""), 4), 0);
}

TEST (Formulas, TableIndexTruncatesAndClamps)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double v;
        int count;
        int fallback;
        int index;
    } cases[] = {
        { 2.0, 3, 0, 2 },
        { 2.7, 3, 0, 2 },
        { 1.999, 4, 0, 1 },
        { 99.0, 3, 0, 2 },
        { -5.0, 3, 1, 0 },
        { 1e300, 7, 3, 6 },
        { std::nan (""), 7, 3, 3 },
        { inf, 4, 1, 1 },
        { -inf, 4, 1, 1 },
        { std::nan (""), 3, 9, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tableIndex (c.v, c.count, c.fallback), c.index) << c.v;
}

TEST (Formulas, EffectiveBitsAndRate)
{
    // At the defaults (HOME 8, crunch 0.25, bias 0.5).
    EXPECT_EQ (effectiveBits (1, 0.25, 0.5), 5.75);
    EXPECT_EQ (effectiveRate (1, 0.25, 0.5), 9956.04196680278);

    const struct
    {
        int console;
        double crunch, bias, bits, rate;
    } cases[] = {
        { 0, 0.0, 0.5, 4.0, 8192.0 },
        { 0, 1.0, 0.5, 2.0, 1024.0 },         // both reduced fully
        { 3, 1.0, 0.0, 2.0, 22050.0 },        // bits only
        { 3, 1.0, 1.0, 12.0, 22050.0 / 8.0 }, // rate only
        { 2, 0.5, 0.25, 5.0, 32000.0 * std::pow (2.0, -0.75) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (effectiveBits (c.console, c.crunch, c.bias), c.bits) << c.console << " " << c.crunch << " " << c.bias;
        EXPECT_EQ (effectiveRate (c.console, c.crunch, c.bias), c.rate) << c.console << " " << c.crunch << " " << c.bias;
    }
}

TEST (Formulas, ValueTextNumbers)
{
    // Endpoint values of the numbers shown as parameter text.
    EXPECT_EQ (chipToneHz (0.0), 800.0);
    EXPECT_EQ (chipToneHz (1.0), 12000.0);
    EXPECT_EQ (chipGateDb (0.25), -48.0);
    EXPECT_EQ (noiseDecayMs (1.0), 400.0);
    EXPECT_EQ (echoToneHz (0.0), 1200.0);
    EXPECT_EQ (echoFeedbackAmount (1.0), 0.9);
    EXPECT_EQ (driveDb (1.0), 24.0);
    EXPECT_EQ (outputDb (0.25), -6.0);
}
