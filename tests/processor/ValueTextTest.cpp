/*
 * Checks parameterValueToText and parameterTextToValue for every parameter. The texts at 0, at the
 * default and at 1 must match the shared table row by row. Chosen values either side of label and
 * step edges must give the expected labels and formats. Any shown text typed back must land on a
 * value that shows the same text. Typed text past the range clamps, and unreadable text gives the
 * parameter's default.
 */
#include "engine/ParameterTable.h"
#include "processor/ParameterLayout.h"
#include "processor/ValueText.h"
#include "ValueTextTable.h"

#include <gtest/gtest.h>

TEST (ValueText, EveryParameterAtZeroDefaultAndOne)
{
    // The table must hold one row per parameter, in order, or textTable[i] below would pair the
    // wrong rows or read past the end.
    ASSERT_EQ (valueTexts::rowCount, parameterCount);
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto& row = valueTexts::textTable[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (getParameterId (i), row.id);
        EXPECT_EQ (parameterValueToText (i, 0.0f), row.atZero);
        EXPECT_EQ (parameterValueToText (i, getDefaultNormalisedValue (i)), row.atDefault);
        EXPECT_EQ (parameterValueToText (i, 1.0f), row.atOne);
    }
}

TEST (ValueText, BoundariesAndFormats)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Pairs sit either side of an edge: nMode turns Short at 0.5, and console shows HOME 8 at 1/6
    // but POCKET 4 at 0.16. Likewise eNote shows 1/8T at 1/12 but 1/16 at 0.08, and bias has Rate
    // at 0.51 and Bits at 0.49. Output at 0.499 rounds to zero but keeps its sign, "-0.0 dB".
    const Case cases[] = {
        { param::nMode, 0.5f, "Short" },
        { param::nMode, 0.49f, "Long" },
        { param::duty, 0.25f, "25%" },
        { param::console, 1.0f / 6.0f, "HOME 8" },
        { param::console, 0.16f, "POCKET 4" },
        { param::eNote, 1.0f / 12.0f, "1/8T" },
        { param::eNote, 0.08f, "1/16" },
        { param::bias, 0.51f, "Rate 2%" },
        { param::bias, 0.49f, "Bits 2%" },
        { param::chipGate, 0.25f, "-48 dB" },
        { param::chipGate, 0.123f, "-54.096 dB" },
        { param::output, 0.25f, "-6.0 dB" },
        { param::output, 0.499f, "-0.0 dB" },
        { param::drive, 0.0f, "+0.0 dB" },
        { param::chipTone, 0.5f, "3.1 kHz" },
        { param::eTone, 0.0f, "1.2 kHz" },
        // Out of range or not a number never reads past a label table.
        { param::console, 7.0f, "DISC 32" },
        { param::clip, -3.0f, "Soft" },
        { param::eNote, std::numeric_limits<float>::quiet_NaN(), "1/16" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (parameterIds[c.index]) + " at " + std::to_string (c.value));
        EXPECT_EQ (parameterValueToText (c.index, c.value), c.text);
    }
}

TEST (ValueText, FormattersRoundHalfAwayFromZero)
{
    // 0.125 is 12.5%, which rounds up to 13%. 999.5 Hz rounds to "1000 Hz", 1000 itself already
    // shows as "1.0 kHz", and 12345 shows as "12.3 kHz".
    EXPECT_EQ (formatPercent (0.125), "13%");
    EXPECT_EQ (formatPercent (0.0), "0%");
    EXPECT_EQ (formatFrequency (999.5), "1000 Hz");
    EXPECT_EQ (formatFrequency (1000.0), "1.0 kHz");
    EXPECT_EQ (formatFrequency (12345.0), "12.3 kHz");
}

// Typing back what the host shows lands on a value that shows the same text.
TEST (TextToValue, ShownTextsReadBackToTheSameText)
{
    // Probes such as 0.07 and 0.61 fall between steps, so the read-back need not equal the probe,
    // only show the same text.
    const float probes[] = { 0.0f, 0.07f, 0.25f, 1.0f / 3.0f, 0.5f, 0.61f, 0.83f, 1.0f };
    for (int i = 0; i < parameterCount; ++i)
        for (float v : probes)
        {
            const juce::String shown = parameterValueToText (i, v);
            SCOPED_TRACE (std::string (parameterIds[i]) + " text " + shown.toStdString());
            const float back = parameterTextToValue (i, shown);
            // The read-back must lie in 0..1 before its text is compared.
            ASSERT_GE (back, 0.0f);
            ASSERT_LE (back, 1.0f);
            EXPECT_EQ (parameterValueToText (i, back), shown);
        }
}

TEST (TextToValue, TypedTextsWithoutUnitsAndUnreadableText)
{
    struct Case
    {
        int index;
        const char* text;
        float expected;
    };
    // Text without a unit reads in the shown unit: "-6" on output gives the same 0.25 as "-6.0
    // dB", and "12000" on eTone gives the same 1.0 as "12 kHz". Labels match regardless of case,
    // as with "bits 50%", "disc 32" and "off".
    const Case cases[] = {
        { param::output, "-6", 0.25f },
        { param::output, "-6.0 dB", 0.25f },
        { param::crunch, "25%", 0.25f },
        { param::crunch, "25", 0.25f },
        { param::drive, "+12 dB", 0.5f },
        { param::chipGate, "-36", 0.5f },
        { param::bias, "Both", 0.5f },
        { param::bias, "Rate 100%", 1.0f },
        { param::bias, "bits 50%", 0.25f },
        { param::nPitch, "16 / 16", 1.0f },
        { param::eTone, "12 kHz", 1.0f },
        { param::eTone, "12000", 1.0f },
        { param::chipTone, "800 Hz", 0.0f },
        { param::eFb, "90%", 1.0f },
        { param::console, "disc 32", 1.0f },
        { param::duty, "25", 0.5f },
        { param::chipOct, "-1", 0.5f },
        { param::eNote, "1/8", 2.0f / 6.0f },
        { param::crushOn, "off", 0.0f },
        // Past the range clamps; unreadable or ambiguous text gives the default.
        { param::crunch, "250%", 1.0f },
        { param::mix, "-5", 0.0f },
        { param::drive, "loud", 0.15f },
        { param::nDecay, "-3 ms", 0.35f },
        { param::nKey, "", 0.0f },
        { param::eNote, "1/4x", 0.5f },
        { param::output, "nan", 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (parameterIds[c.index]) + " typed " + c.text);
        // A tolerance of 1e-6 is used because the values come from float arithmetic on the parsed
        // text.
        EXPECT_NEAR (parameterTextToValue (c.index, c.text), c.expected, 1e-6f);
    }
}

TEST (ParameterLayout, DefaultsAsTheHostSeesThem)
{
    // Console's default of 1/3 shows HOME 8 in the table. Duty's default of 1.0 shows 50%, the
    // same text it has at 1.
    EXPECT_FLOAT_EQ (getDefaultNormalisedValue (param::console), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (getDefaultNormalisedValue (param::duty), 1.0f);
    EXPECT_FLOAT_EQ (getDefaultNormalisedValue (param::eNote), 0.5f);
    EXPECT_FLOAT_EQ (getDefaultNormalisedValue (param::crushOn), 1.0f);
    EXPECT_FLOAT_EQ (getDefaultNormalisedValue (param::clip), 0.0f);
    EXPECT_FLOAT_EQ (getDefaultNormalisedValue (param::chipTone), 0.6f);
}
