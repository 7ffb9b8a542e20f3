// The host's texts agree with what the engine plays, and do not follow the
// locale a host may have set for the C library.
#include "engine/Formulas.h"
#include "engine/ParameterTable.h"
#include "processor/QuillmereProcessor.h"
#include "processor/ValueText.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
float floatFromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

std::uint32_t bitsOf (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

// The step the engine plays for a value a host sends.
int enginePitchStep (float hostValue)
{
    return noisePitchStep (QuillmereProcessor::normalisedToPlain (param::nPitch, hostValue));
}

// The smallest float in 0..1 at which the engine plays `step` or higher:
// floats from 0 to 1 order as their bits do, and the step never falls.
float firstFloatWithStep (int step)
{
    std::uint32_t lo = bitsOf (0.0f), hi = bitsOf (1.0f);
    while (lo < hi)
    {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (enginePitchStep (floatFromBits (mid)) >= step)
            hi = mid;
        else
            lo = mid + 1;
    }
    return floatFromBits (lo);
}

juce::String pitchText (int step) { return juce::String (step + 1) + " / 16"; }

// Sets the C library's locale (as a toolkit host does at start) and puts the
// previous one back.
struct ScopedCLocale
{
    std::string previous;
    bool active = false;

    explicit ScopedCLocale (const char* name)
    {
        previous = std::setlocale (LC_ALL, nullptr);
        active = std::setlocale (LC_ALL, name) != nullptr;
    }
    ~ScopedCLocale() { std::setlocale (LC_ALL, previous.c_str()); }
};

// Makes de_DE.UTF-8 loadable while it lives: the system's own when installed,
// else compiled from the system's locale sources into a folder of its own.
struct GermanLocale
{
    GermanLocale()
    {
        if (ScopedCLocale ("de_DE.UTF-8").active)
        {
            available = true;
            return;
        }
        folder = juce::File (juce::String (makeTempFolder ("quillmere-locales-")));
        ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        const auto command = "localedef -i de_DE -f UTF-8 '" + folder.getChildFile ("de_DE.UTF-8").getFullPathName()
                             + "' >/dev/null 2>&1";
        available = std::system (command.toRawUTF8()) == 0 && ScopedCLocale ("de_DE.UTF-8").active;
    }

    ~GermanLocale()
    {
        if (folder != juce::File())
        {
            ::unsetenv ("LOCPATH");
            folder.deleteRecursively();
        }
    }

    bool available = false;
    juce::File folder;
};

std::vector<juce::String> everyTextAt (const std::vector<float>& values)
{
    std::vector<juce::String> texts;
    for (int i = 0; i < parameterCount; ++i)
        for (float v : values)
            texts.push_back (parameterValueToText (i, v));
    return texts;
}
} // namespace

// The host text at every step edge that a host can reach, and the committed
// table that the page's test reads for the same check.
TEST (NoisePitchText, ShowsTheStepTheEnginePlaysAtEveryEdge)
{
    const auto table = juce::JSON::parse (juce::File (QUILLMERE_NOISE_PITCH_TABLE));
    const auto* rows = table["rows"].getArray();
    ASSERT_NE (rows, nullptr);
    ASSERT_EQ (rows->size(), 15);

    for (int step = 1; step <= 15; ++step)
    {
        const float first = firstFloatWithStep (step);
        const float before = std::nextafter (first, 0.0f);
        SCOPED_TRACE ("step " + std::to_string (step));
        ASSERT_EQ (enginePitchStep (first), step);
        ASSERT_EQ (enginePitchStep (before), step - 1);
        EXPECT_EQ (parameterValueToText (param::nPitch, first), pitchText (step));
        EXPECT_EQ (parameterValueToText (param::nPitch, before), pitchText (step - 1));

        const auto& row = rows->getReference (step - 1);
        EXPECT_EQ (static_cast<int> (row["step"]), step);
        EXPECT_EQ (static_cast<float> (static_cast<double> (row["first"])), first);
        EXPECT_EQ (static_cast<float> (static_cast<double> (row["before"])), before);
    }
    // Between the edges, on a fine grid and at the default.
    for (int k = 0; k <= 15 * 64; ++k)
    {
        const float v = static_cast<float> (k) / (15 * 64);
        EXPECT_EQ (parameterValueToText (param::nPitch, v), pitchText (enginePitchStep (v))) << v;
    }
    EXPECT_EQ (parameterValueToText (param::nPitch, 0.7f), "12 / 16");
}

TEST (ValueTextLocale, TextsAndReadingsAreTheSameUnderEveryLocale)
{
    const std::vector<float> values { 0.0f, 0.0123f, 0.123f, 0.15f, 1.0f / 3.0f, 0.499f, 0.5f, 0.6f, 0.77f, 1.0f };
    const auto expected = everyTextAt (values);
    const GermanLocale german;
    if (! german.available)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed and cannot be built (the locales package is missing)";

    for (const char* name : { "C", "de_DE.UTF-8" })
    {
        SCOPED_TRACE (name);
        const ScopedCLocale locale (name);
        ASSERT_TRUE (locale.active);
        // The locale is really in force: the C library now writes its own way.
        if (std::strcmp (name, "C") != 0)
        {
            char probe[16];
            std::snprintf (probe, sizeof probe, "%.1f", 3.5);
            ASSERT_STREQ (probe, "3,5");
        }

        EXPECT_EQ (everyTextAt (values), expected);
        struct Case
        {
            int index;
            const char* text;
            float value;
        };
        const Case cases[] = {
            { param::drive, "+3.6 dB", 0.15f },
            { param::chipTone, "4.1 kHz", static_cast<float> (std::log (4100.0 / 800.0) / std::log (15.0)) },
            { param::chipGate, "-54.096 dB", 0.123f },
            { param::output, "-6.0 dB", 0.25f },
            { param::bias, "Rate 2.5%", 0.5125f },
            // A comma is not a decimal point in any locale: it ends the number.
            { param::drive, "+3,6 dB", 0.125f },
        };
        for (const auto& c : cases)
            EXPECT_NEAR (parameterTextToValue (c.index, c.text), c.value, 1e-6f) << parameterIds[c.index] << " " << c.text;
        EXPECT_EQ (parameterValueToText (param::drive, 0.15f), "+3.6 dB");
    }
}
