/*
 * Crushes a stereo run in stages: two low-pass sections ahead of a sample-and-hold clocked at the
 * console's rate, then a quantiser with optional triangular dither, then a per-console codec
 * blended in by quirk, and finally two reconstruction sections plus, for POCKET 4, a speaker
 * chain. prepare stores the sample rate and designs the speaker filters before update reads them.
 * update derives the depth and rate and redesigns the filters only when needed. advanceClock fills
 * the tick and dither arrays, which process then reads sample by sample.
 */
#include "engine/ConsoleCrusher.h"

#include "engine/Biquad.h"
#include "engine/Formulas.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t imaStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
    337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767
};

// The step index changes according to the three magnitude bits: codes 0–3 lower it by one, and
// codes 4–7 raise it by 2, 4, 6 or 8.
constexpr int32_t imaIndexTable[8] = { -1, -1, -1, -1, 2, 4, 6, 8 };

enum Console : int32_t
{
    pocket4 = 0,
    home8 = 1,
    super16 = 2
};
constexpr int32_t reconRaw = 1;
constexpr int32_t reconSoft = 2;

// Quirk at or below this leaves the console's character off.
constexpr double quirkThreshold = 1e-4;

Twin speakerGain { { 2.4, 2.4 } };
}

void ConsoleCrusher::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    Biquad speaker[3];
    // The speaker chain is a 320 Hz high-pass, then a +7 dB peak at 2.6 kHz, then a 6.5 kHz
    // low-pass, with the same coefficients for both channels.
    designHighpassAt (speaker[0], sampleRate, std::min (0.45 * sampleRate, 320.0), 0.8);
    designPeakAt (speaker[1], sampleRate, 2600.0, 1.1, 7.0);
    designLowpassAt (speaker[2], sampleRate, std::min (0.45 * sampleRate, 6500.0), 0.7);
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 2; ++ch)
            speakerFilters[k].setCoefficients (ch, speaker[k]);
}

void ConsoleCrusher::reset()
{
    for (auto& c : channels)
        c = CodecState {};
    for (auto& f : antiAliasFilters) f.clear();
    for (auto& f : reconFilters) f.clear();
    for (auto& f : speakerFilters) f.clear();
    holdPhase = 0.0;
}

void ConsoleCrusher::update (const CrusherSettings& s, bool snap)
{
    on = s.on;
    consoleIndex = s.console;
    bits = ::effectiveBits (consoleIndex, s.crunch, s.bias);
    // The rate is capped at the sample rate, so holdStep is at most 1 and the clock ticks at most
    // once per sample.
    rate = std::min (::effectiveRate (consoleIndex, s.crunch, s.bias), sampleRate);
    levels = std::pow (2.0, bits - 1.0);
    holdStep = rate / sampleRate;
    aliasAmount = s.alias;
    ditherAmount = s.dither;
    quirkAmount = s.quirk;
    jitterAmount = s.clockJitter;
    reconMode = s.recon;
    alias.set (aliasAmount);
    quirk.set (quirkAmount);

    // Both anti-alias sections sit at 0.45 of the lower of the two rates; at 48 kHz with an 8 kHz
    // console rate, that is 3.6 kHz.
    const double cutoff = std::min (0.45 * sampleRate, 0.45 * rate);
    if (snap || std::fabs (cutoff - designedCutoff) > 0.5 || reconMode != designedRecon
        || consoleIndex != designedConsole)
    {
        designedConsole = consoleIndex;
        designedCutoff = cutoff;
        designedRecon = reconMode;
        designFilters();
    }
}

void ConsoleCrusher::designFilters()
{
    const double r = rate;
    const double sr = sampleRate;
    struct Section
    {
        double cutoff;
        double q;
    };
    Section first {};
    Section second {};
    if (reconMode == reconSoft)
    {
        first = { 0.33 * r, 0.54 };
        second = { 0.33 * r, 1.31 };
    }
    else
    {
        switch (consoleIndex)
        {
            case pocket4:
                first = { 1.2 * r, 0.6 };
                second = { 0.45 * sr, 0.5 };
                break;
            case home8:
                first = { 0.45 * r, 0.707 };
                second = { 0.45 * sr, 0.5 };
                break;
            case super16:
                first = { 0.34 * r, 0.5 };
                second = { 0.34 * r, 0.5 };
                break;
            default:
                first = { 0.45 * r, 0.54 };
                second = { 0.45 * r, 1.31 };
                break;
        }
    }

    Biquad designs[4];
    designLowpassAt (designs[0], sr, designedCutoff, 0.54);
    designLowpassAt (designs[1], sr, designedCutoff, 1.31);
    designLowpassAt (designs[2], sr, first.cutoff, first.q);
    designLowpassAt (designs[3], sr, second.cutoff, second.q);
    for (int ch = 0; ch < 2; ++ch)
    {
        antiAliasFilters[0].setCoefficients (ch, designs[0]);
        antiAliasFilters[1].setCoefficients (ch, designs[1]);
        reconFilters[0].setCoefficients (ch, designs[2]);
        reconFilters[1].setCoefficients (ch, designs[3]);
    }
}

void ConsoleCrusher::advanceClock (int index, RandomSource& random)
{
    // Arithmetic rather than a condition on the tick, which falls too
    // irregularly for a branch predictor.
    holdPhase += holdStep;
    const bool tick = holdPhase >= 1.0;
    ticks[index] = tick;
    // For example, a phase of 0.9 plus a step of 0.25 reaches 1.15, ticks, and keeps 0.15. The
    // reset below catches a phase that jitter on the previous tick pushed so high that one
    // subtraction still leaves it at 1 or more.
    holdPhase -= static_cast<double> (tick);
    if (holdPhase >= 1.0)
        holdPhase = 0.0;
    // Draws are taken only on ticks. process reads ditherDraws only at ticked samples, so the
    // entries of other samples keep stale values that are never used.
    if ((jitterAmount > 0.0 || ditherAmount > 1e-4) && tick)
    {
        // Bad contacts jitter the clock; the phase may go below 0.
        if (jitterAmount > 0.0)
            holdPhase += (random.nextUniform() - 0.5) * jitterAmount * 0.12;
        if (ditherAmount > 1e-4)
            for (double& draw : ditherDraws[index])
                draw = random.nextUniform();
    }
}

void ConsoleCrusher::process (Pair* x, const double* inputLevel, int count, RandomSource* clockRandom)
{
    // Filters and held values as locals for the run.
    BiquadRun antiAlias0 (antiAliasFilters[0]);
    BiquadRun antiAlias1 (antiAliasFilters[1]);
    BiquadRun recon0 (reconFilters[0]);
    BiquadRun recon1 (reconFilters[1]);
    const bool reconstruct = reconMode != reconRaw;
    const bool speaker = consoleIndex == pocket4 && quirkAmount > quirkThreshold;
    const Pair aliasShare = alias.pair();
    // The held values carry over from the previous run, so a hold can span the boundary between
    // runs.
    Pair held = pairOf (channels[0].heldValue, channels[1].heldValue);

    for (int i = 0; i < count; ++i)
    {
        if (clockRandom != nullptr)
            advanceClock (i, *clockRandom);
        const Pair in = x[i];
        const Pair y = antiAlias1.step (antiAlias0.step (in));
        if (ticks[i])
        {
            // alias 0 samples the filtered signal and alias 1 samples the raw input, letting the
            // aliasing through.
            held = holdValues (y + (in - y) * aliasShare, inputLevel[i], ditherDraws[i]);
            channels[0].heldValue = leftOf (held);
            channels[1].heldValue = rightOf (held);
        }

        Pair out = held;
        if (reconstruct)
            out = recon1.step (recon0.step (out));
        if (speaker)
        {
            const Pair s = speakerFilters[2].step (speakerFilters[1].step (speakerFilters[0].step (out)));
            // Blends toward the speaker chain's output boosted by 2.4; at quirk 0.5 the result is
            // half of each.
            out = out + (speakerGain.pair() * s - out) * quirk.pair();
        }
        x[i] = out;
    }

    antiAlias0.saveState (antiAliasFilters[0]);
    antiAlias1.saveState (antiAliasFilters[1]);
    recon0.saveState (reconFilters[0]);
    recon1.saveState (reconFilters[1]);
}

Pair ConsoleCrusher::holdValues (Pair v, double inputLevel, const double* draws)
{
    // POCKET 4 gets no codec here, since its quirk is the speaker chain in process. Any console
    // index beyond the three named ones uses disc32Codec.
    Pair h = quantise (v, inputLevel, draws);
    if (quirkAmount > quirkThreshold && consoleIndex != pocket4)
    {
        const Pair m = consoleIndex == home8     ? home8Codec (v)
                       : consoleIndex == super16 ? pairOf (super16Codec (channels[0], leftOf (v)), super16Codec (channels[1], rightOf (v)))
                                                 : pairOf (disc32Codec (channels[0], leftOf (v)), disc32Codec (channels[1], rightOf (v)));
        h = h + (m - h) * quirk.pair();
    }
    return h;
}

Pair ConsoleCrusher::quantise (Pair x, double inputLevel, const double* draws) const
{
    Pair d = both (0.0);
    // Two draws a channel, taken even when the level makes d zero.
    if (ditherAmount > 1e-4)
        d = (pairOf (draws[1], draws[3]) - pairOf (draws[0], draws[2])) * both (std::min (0.04 * levels, ditherAmount))
            * both (std::min (200.0 * inputLevel, 1.0));
    // Rounds to the nearest step: with 8 levels, 0.3 becomes floor(2.9)/8 = 0.25.
    const Pair q = floorPair (x * both (levels) + both (0.5) + d) / both (levels);
    // Clamps to [-1, 1 - 1/levels], which is 0.875 for 8 levels, giving an asymmetric range like a
    // two's-complement code.
    return choose (less (q, both (-1.0)), both (-1.0), minimum (q, both (1.0 - 1.0 / levels)));
}

Pair ConsoleCrusher::home8Codec (Pair v)
{
    Pair integrator = pairOf (channels[0].deltaIntegrator, channels[1].deltaIntegrator);
    // The integrator steps 1/32 toward v on each tick, so going from 0 to 0.5 takes 16 ticks; its
    // output is then rounded to the nearest 1/64.
    integrator = integrator + choose (greater (v, integrator), both (1.0 / 32.0), both (-1.0 / 32.0));
    integrator = minimum (maximum (integrator, both (-1.0)), both (1.0));
    channels[0].deltaIntegrator = leftOf (integrator);
    channels[1].deltaIntegrator = rightOf (integrator);
    return floorPair (both (64.0) * integrator + both (0.5)) / both (64.0);
}

double ConsoleCrusher::super16Codec (CodecState& c, double v)
{
    c.blockPeak = std::max (c.blockPeak, std::fabs (v));
    // On every 16th sample, the scale becomes the smallest power of two, from 2^-12 up to 1, that
    // is at least the block's peak, and that same sample is already coded with the new scale. For
    // example, a peak of 0.3 gives a scale of 0.5, and a later v of 0.2 codes as floor(3.2 + 0.5)
    // = 3, which decodes to 0.1875.
    if (++c.blockCount >= 16)
    {
        c.blockScale = 0x1.0p-12;
        while (c.blockPeak > c.blockScale && c.blockScale < 1.0)
            c.blockScale *= 2.0;
        c.blockPeak = 0.0;
        c.blockCount = 0;
    }
    const double code = std::clamp (std::floor (8.0 * v / c.blockScale + 0.5), -8.0, 7.0);
    return c.blockScale * code / 8.0;
}

double ConsoleCrusher::disc32Codec (CodecState& c, double v)
{
    // A NaN (only ever on a sample that the engine is about to reset) must not reach the integer cast.
    const double limited = v > 1.0 ? 1.0 : v < -1.0     ? -1.0
                                       : std::isnan (v) ? 0.0
                                                        : v;
    const auto s = static_cast<int32_t> (std::trunc (32767.0 * limited));
    const int32_t diff = s - c.adpcmPredictor;
    // The sign goes in bit 8; magnitude bits 4, 2 and 1 are tested against step, step/2 and
    // step/4, with dq starting at step/8. For example, from index 0 (step 7), a difference of 10
    // gives code 6 and dq 0 + 7 + 3 = 10, so the predictor moves to 10 and the index to 6.
    const int32_t step = imaStepTable[c.adpcmStepIndex];
    int32_t code = diff < 0 ? 8 : 0;
    int32_t a = diff < 0 ? -diff : diff;
    int32_t dq = step >> 3;
    if (a >= step)
    {
        code |= 4;
        a -= step;
        dq += step;
    }
    if (a >= step >> 1)
    {
        code |= 2;
        a -= step >> 1;
        dq += step >> 1;
    }
    if (a >= step >> 2)
    {
        code |= 1;
        dq += step >> 2;
    }
    if ((code & 8) != 0)
        dq = -dq;
    c.adpcmPredictor = std::clamp (c.adpcmPredictor + dq, -32768, 32767);
    c.adpcmStepIndex = std::clamp (c.adpcmStepIndex + imaIndexTable[code & 7], 0, 88);
    return c.adpcmPredictor / 32768.0;
}
