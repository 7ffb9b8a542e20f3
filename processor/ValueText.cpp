/*
 * Turns each parameter's 0..1 value into the text the host shows, and reads such text back. Choice
 * and switch parameters go through label tables and percent parameters through a rounded
 * percentage. The rest go through the engine's formulas in one direction and through formulas
 * written here in the other. Numbers are written with to_chars and read with from_chars, so the
 * locale never changes them. Text that cannot be read yields the parameter's default instead of an
 * error.
 */
#include "processor/ValueText.h"

#include "engine/Formulas.h"
#include "engine/ParameterTable.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <string>
#include <system_error>

namespace
{
// The texts are defined by printf's rounding in the C locale; to_chars with a
// precision is exactly that, whatever locale the host has set.
juce::String formatted (double x, std::chars_format format, int precision)
{
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), x, format, precision);
    // A buffer too small for the number yields an empty text instead of a partial number.
    if (result.ec != std::errc())
        return {};
    return juce::String (text, static_cast<size_t> (result.ptr - text));
}

juce::String oneDecimal (double x) { return formatted (x, std::chars_format::fixed, 1); }
juce::String general (double x) { return formatted (x, std::chars_format::general, 6); }

// llround rounds halves away from zero: 0.5 gives 1 and -2.5 gives -3.
long long roundAway (double x) { return std::llround (x); }

struct Labels
{
    const char* const* names = nullptr;
    int count = 0;
};

Labels labelsOf (int index)
{
    static const char* consoleNames[consoleCount] = { consolePresets[0].name, consolePresets[1].name,
                                                      consolePresets[2].name, consolePresets[3].name };
    switch (index)
    {
        case param::console: return { consoleNames, consoleCount };
        case param::recon: return { reconLabels, 3 };
        case param::duty: return { dutyLabels, 3 };
        case param::chipOct: return { octaveLabels, 3 };
        case param::nMode: return { noiseModeLabels, 2 };
        case param::nKey: return { noiseKeyLabels, 4 };
        case param::eNote: return { echoNoteLabels, 7 };
        case param::clip: return { clipLabels, 3 };
        case param::ePing:
        case param::crushOn:
        case param::chipOn:
        case param::noiseOn:
        case param::echoOn:
        case param::dacOn: return { switchLabels, 2 };
        default: return {};
    }
}

bool isPercentParameter (int index)
{
    switch (index)
    {
        case param::crunch:
        case param::alias:
        case param::dither:
        case param::quirk:
        case param::chip:
        case param::noise:
        case param::echo:
        case param::eDegrade:
        case param::contacts:
        case param::mix:
            return true;
        default:
            return false;
    }
}

// The number at the start of the text (after blanks and a plus sign), and
// whether a "k" follows it, as in "4.1 kHz".
struct Reading
{
    bool ok = false;
    double number = 0.0;
    bool kilo = false;
};

Reading readNumber (const juce::String& text)
{
    // Decimal point only, in every locale: the texts above are written so.
    const std::string s = text.trim().toStdString();
    const char* start = s.c_str();
    const char* const last = start + s.size();
    // The sign is stripped here because from_chars does not accept a leading plus; a second sign
    // after the first is refused.
    const bool negative = *start == '-';
    if (*start == '+' || negative)
        ++start;
    Reading r;
    if (start == last || *start == '-' || *start == '+')
        return r;
    double x = 0.0;
    const auto [end, ec] = std::from_chars (start, last, x, std::chars_format::general);
    if (ec != std::errc() || ! std::isfinite (x))
        return r;
    if (negative)
        x = -x;
    r.ok = true;
    r.number = x;
    const char* unit = end;
    // Example: "4.1 kHz" reads 4.1, then skips the space and sets kilo.
    while (unit != last && *unit == ' ')
        ++unit;
    r.kilo = unit != last && (*unit == 'k' || *unit == 'K');
    return r;
}

float choiceFromText (int index, const juce::String& text)
{
    const Labels labels = labelsOf (index);
    const juce::String wanted = text.trim();
    if (wanted.isEmpty())
        return -1.0f;

    int found = -1;
    // Exact label matches are tried first, so a label that is also the prefix of another label is
    // still found. Example: with three labels, a match at index 2 gives 2 / 2 = 1.0.
    for (int c = 0; c < labels.count; ++c)
        if (wanted.equalsIgnoreCase (labels.names[c]))
            return static_cast<float> (c) / static_cast<float> (labels.count - 1);

    // Otherwise a unique prefix selects a label; no match or two matches give -1, which callers
    // treat as unreadable text.
    for (int c = 0; c < labels.count; ++c)
        if (juce::String (labels.names[c]).startsWithIgnoreCase (wanted))
        {
            if (found >= 0)
                return -1.0f; // ambiguous
            found = c;
        }
    return found < 0 ? -1.0f : static_cast<float> (found) / static_cast<float> (labels.count - 1);
}

double biasFromText (const juce::String& text)
{
    const juce::String t = text.trim();
    if (t.equalsIgnoreCase ("both"))
        return 0.5;
    double sign = 1.0;
    juce::String rest = t;
    // "Bits" maps below the middle and "Rate" above it: "Rate 40" gives 0.5 + 40 / 200 = 0.7 and
    // "Bits 40" gives 0.3. A bare number reads as a rate amount.
    if (t.startsWithIgnoreCase ("bits"))
    {
        sign = -1.0;
        rest = t.substring (4);
    }
    else if (t.startsWithIgnoreCase ("rate"))
    {
        rest = t.substring (4);
    }
    const Reading r = readNumber (rest);
    if (! r.ok)
        return std::nan ("");
    return 0.5 + sign * r.number / 200.0;
}

double logPosition (double x, double base, double ratio)
{
    if (! (x > 0.0))
        return std::nan ("");
    // Returns the position x at which base times ratio to the power x equals the given value: with
    // base 800 and ratio 15, a value of 12000 gives 1. A non-positive value gives NaN, which the
    // caller turns into the default.
    return std::log (x / base) / std::log (ratio);
}
} // namespace

juce::String formatPercent (double x)
{
    return juce::String (roundAway (x * 100.0)) + "%";
}

juce::String formatFrequency (double hz)
{
    if (hz >= 1000.0)
        return oneDecimal (hz / 1000.0) + " kHz";
    return juce::String (roundAway (hz)) + " Hz";
}

juce::String parameterValueToText (int index, float value)
{
    // JUCE passes 0..1; anything else is clamped so no table is read out of range.
    const float v = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    const double d = v;

    const Labels labels = labelsOf (index);
    if (labels.count > 0)
        return labels.names[choiceIndexOf (d, labels.count)];

    if (isPercentParameter (index))
        return formatPercent (d);

    switch (index)
    {
        case param::bias:
        {
            // Example: 0.7 gives k = 40, shown as "Rate 40%", and 0.3 gives "Bits 40%". Values
            // close enough to 0.5 round to 0 and show "Both".
            const long long k = roundAway ((d - 0.5) * 200.0);
            if (k == 0)
                return "Both";
            return k < 0 ? "Bits " + juce::String (-k) + "%" : "Rate " + juce::String (k) + "%";
        }
        case param::chipTone: return formatFrequency (chipToneHz (d));
        case param::chipGate: return general (chipGateDb (d)) + " dB";
        // The step the engine plays, by the engine's own rounding.
        case param::nPitch: return juce::String (noisePitchStep (d) + 1) + " / 16";
        case param::nDecay: return juce::String (roundAway (noiseDecayMs (d))) + " ms";
        case param::eFb: return formatPercent (echoFeedbackAmount (d));
        case param::eTone: return formatFrequency (echoToneHz (d));
        case param::drive: return "+" + oneDecimal (driveDb (d)) + " dB";
        case param::output:
        {
            // Defined in single precision: (v - 0.5) * 24 rounds differently in double.
            const float db = (v - 0.5f) * 24.0f;
            return oneDecimal (db) + " dB";
        }
        default: return {};
    }
}

float parameterTextToValue (int index, const juce::String& text)
{
    const float fallback = getDefaultNormalisedValue (index);
    double v = std::nan ("");

    if (labelsOf (index).count > 0)
    {
        const float c = choiceFromText (index, text);
        return c < 0.0f ? fallback : c;
    }

    const Reading r = readNumber (text);
    // Bias is read from the whole text, including its leading word, so it is handled before the
    // generic reading r is consulted.
    if (index == param::bias)
        v = biasFromText (text);
    else if (! r.ok)
        return fallback;
    else if (isPercentParameter (index))
        v = r.number / 100.0;
    else
        switch (index)
        {
            case param::chipTone: v = logPosition (r.number * (r.kilo ? 1000.0 : 1.0), 800.0, 15.0); break;
            // These map text back to 0..1. For chipGate, -60 gives 0 and -12 gives 1. For nPitch,
            // 1 gives 0 and 16 gives 1. For eFb, the text is divided by 0.9, so "90%" gives 1.
            case param::chipGate: v = (r.number + 60.0) / 48.0; break;
            case param::nPitch: v = (r.number - 1.0) / 15.0; break;
            case param::nDecay: v = logPosition (r.number, 10.0, 40.0); break;
            case param::eFb: v = r.number / 100.0 / 0.9; break;
            case param::eTone: v = logPosition (r.number * (r.kilo ? 1000.0 : 1.0), 1200.0, 10.0); break;
            case param::drive: v = r.number / 24.0; break;
            // Example: "+6" gives 6 / 24 + 0.5 = 0.75, the same mapping that output's display uses
            // with (v - 0.5) * 24.
            case param::output: v = r.number / 24.0 + 0.5; break;
            default: break;
        }

    if (! std::isfinite (v))
        return fallback;
    // Readings out of range are clamped, so "150%" sets a percent parameter to 1.
    return static_cast<float> (std::clamp (v, 0.0, 1.0));
}
