/*
 * Simulates bad contacts sample by sample: short glitches that flip one bit of the quantised
 * value, and dropouts that either fade the signal out or hold one captured sample. update sets the
 * chances, which grow with the amount squared and are spread over the sample rate. For each index,
 * decide draws random numbers, advances the glitch and dropout state, counts events in the meters
 * and stores an Action; apply then uses that index's action on the stereo pair, so decide must
 * come first. reset clears the running state.
 */
#include "engine/BadContacts.h"

#include <algorithm>
#include <cmath>

namespace
{
// Flips one bit of the quantised value; the value is within +-1 here, a NaN
// (only on a sample the engine is about to reset) is taken as 0 for the cast.
double flipBit (double x, double levels, int32_t bit)
{
    // With levels 128 and x 0.5, scaled is 64; flipping bit 0 gives 65, and the result is 65/128,
    // about 0.508.
    const double scaled = std::floor (levels * x + 0.5);
    const double safe = std::isfinite (scaled) ? std::clamp (scaled, -2147483648.0, 2147483647.0) : 0.0;
    const auto q = static_cast<int32_t> (safe) ^ static_cast<int32_t> (1u << (bit & 31));
    return std::clamp (q / levels, -1.0, 1.0);
}
}

void BadContacts::reset()
{
    dropoutGain = 1.0;
    glitchSamplesLeft = 0;
    glitchBit = 0;
    dropoutSamplesLeft = 0;
    dropoutFreezes = 0;
    // Always rewritten before use; cleared so no bad sample outlives a reset.
    frozenSample[0] = frozenSample[1] = 0.0;
}

void BadContacts::update (double newAmount, double newSampleRate, double bits, double levels)
{
    amount = newAmount;
    sampleRate = newSampleRate;
    // With amount 1 at 48000 Hz this is 28/48000 per sample, about 28 glitches a second; dropouts
    // come about 1.6 times a second.
    glitchProbability = 28.0 * (amount * amount) / sampleRate;
    dropoutProbability = 1.6 * (amount * amount) / sampleRate;
    crusherBits = bits;
    crusherLevels = levels;
}

void BadContacts::decide (int index, RandomSource& random, MeterAccumulator& meters)
{
    Action& act = actions[index];
    act = Action {};
    if (glitchSamplesLeft > 0)
    {
        --glitchSamplesLeft;
        act.flipBit = glitchBit;
    }
    else if (random.nextUniform() < glitchProbability)
    {
        // The glitch starts with the next sample.
        glitchSamplesLeft = 1 + static_cast<int32_t> (std::trunc (7.0 * random.nextUniform()));
        // With 8 crusher bits the top bit is 7, so the flipped bit is 5, 6 or 7; the glitch lasts
        // 1 to 7 samples.
        const int32_t top = std::max (static_cast<int32_t> (std::trunc (crusherBits)) - 1, 1);
        glitchBit = std::max (top - static_cast<int32_t> (std::trunc (3.0 * random.nextUniform())), 0);
        ++meters.glitchCount;
    }

    if (dropoutSamplesLeft > 0)
    {
        --dropoutSamplesLeft;
        if (dropoutFreezes != 0)
        {
            act.freeze = true;
        }
        else
        {
            // A fading dropout moves the gain 2% of the way to silence each sample.
            dropoutGain += (0.0 - dropoutGain) * 0.02;
            act.gain = dropoutGain;
        }
        // The gain is set to 0 on the dropout's last sample, so the recovery below starts from
        // silence and climbs 2% of the way to 1 each sample.
        if (dropoutSamplesLeft == 0)
            dropoutGain = 0.0;
        else
            meters.dropoutSeen = true;
        return;
    }

    if (dropoutGain < 1.0)
        dropoutGain += (1.0 - dropoutGain) * 0.02;
    if (random.nextUniform() < dropoutProbability)
    {
        // A dropout lasts 10 to 80 ms: 480 to 3840 samples at 48000 Hz. It holds the captured
        // sample when the draw is at least 0.55.
        dropoutSamplesLeft = static_cast<int32_t> (std::trunc ((0.01 + 0.07 * random.nextUniform()) * sampleRate));
        dropoutFreezes = random.nextUniform() >= 0.55 ? 1 : 0;
        act.capture = true;
        ++meters.glitchCount;
        dropoutGain = 1.0;
        if (dropoutSamplesLeft > 0)
            meters.dropoutSeen = true;
    }
    act.gain = dropoutGain;
}

Pair BadContacts::apply (int index, Pair x)
{
    const Action& act = actions[index];
    double left = leftOf (x);
    double right = rightOf (x);
    if (act.flipBit >= 0)
    {
        left = flipBit (left, crusherLevels, act.flipBit);
        right = flipBit (right, crusherLevels, act.flipBit);
    }
    if (act.capture)
    {
        frozenSample[0] = left;
        frozenSample[1] = right;
    }
    if (act.freeze)
        return pairOf (frozenSample[0], frozenSample[1]);
    return pairOf (left * act.gain, right * act.gain);
}
