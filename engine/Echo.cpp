#include "engine/Echo.h"

#include "engine/Formulas.h"
#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double noteBeats[7] = { 0.25, 1.0 / 3.0, 0.5, 0.75, 1.0, 1.5, 2.0 };
}

bool Echo::prepare (double newSampleRate)
{
    // Both lines are allocated before anything changes, so a refusal keeps the old state whole.
    const auto lineSize = static_cast<int32_t> (12 + std::trunc (3.1 * newSampleRate));
    DelayLine fresh[2];
    if (! fresh[0].resize (lineSize) || ! fresh[1].resize (lineSize))
        return false;
    lines[0] = std::move (fresh[0]);
    lines[1] = std::move (fresh[1]);
    sampleRate = newSampleRate;
    highpassCoefficient.set (1.0 - std::exp (-2.0 * pi * 140.0 / sampleRate));
    return true;
}

void Echo::reset()
{
    for (auto& line : lines)
        line.clear();
    degradePhase = 0.0;
    for (int c = 0; c < 2; ++c)
        held[c] = toneState[c] = highpassState[c] = 0.0;
    tail = 0;
}

void Echo::update (const EchoSettings& s, double bpm)
{
    send = s.on ? 1.2 * (s.amount * s.amount) : 0.0;
    delaySamples = std::min (static_cast<double> (lines[0].size - 8), 60.0 / bpm * sampleRate * noteBeats[s.note]);
    feedback = echoFeedbackAmount (s.feedback);
    toneCoefficient.set (1.0 - std::exp (-2.0 * pi * 1200.0 * std::pow (10.0, s.tone) / sampleRate));
    degrade = s.degrade;
    degradeLevels = std::pow (2.0, std::max (s.crusherBits - 1.0, 3.0) - 1.0);
    degradeStep = std::min (0.75 * s.crusherRate / sampleRate, 1.0);
    pingPong = s.pingPong;
    degradeAmount.set (degrade);
    feedbackPair.set (feedback);
    sendPair.set (send);
}

Pair Echo::process (Pair x, MeterAccumulator& meters)
{
    const int32_t size = lines[0].size;
    if (send > 1e-5)
        tail = size;
    if (tail == 0)
        return x;
    --tail;

    // The two lines are written together, so they share one read position.
    const double* lineL = lines[0].samples.get();
    const double* lineR = lines[1].samples.get();
    double pos = lines[0].writeIndex - delaySamples;
    while (pos < 0.0)
        pos += size;
    // pos is not negative here, so truncation is the floor.
    auto index = static_cast<int32_t> (pos);
    const double k = index;
    if (index >= size)
        index -= size;
    const int32_t next = index + 1 == size ? 0 : index + 1;
    const Pair a = pairOf (lineL[index], lineR[index]);
    const Pair b = pairOf (lineL[next], lineR[next]);
    const Pair tap = a + (b - a) * both (pos - k);

    Pair tone = loadPair (toneState);
    tone = tone + (tap - tone) * toneCoefficient.pair();
    storePair (toneState, tone);
    Pair highpass = loadPair (highpassState);
    highpass = highpass + (tone - highpass) * highpassCoefficient.pair();
    storePair (highpassState, highpass);
    Pair e = tone - highpass;

    if (degrade > 1e-4)
    {
        degradePhase += degradeStep;
        if (degradePhase >= 1.0)
        {
            degradePhase -= 1.0;
            if (degradePhase >= 1.0)
                degradePhase = 0.0;
            const double n = degradeLevels;
            const double lanes[2] = { leftOf (e), rightOf (e) };
            for (int c = 0; c < 2; ++c)
            {
                const double q = std::floor (lanes[c] * n + 0.5) / n;
                held[c] = q < -1.0 ? -1.0 : std::min (q, 1.0 - 1.0 / n);
            }
        }
        e = e + (loadPair (held) - e) * degradeAmount.pair();
    }

    const double eL = leftOf (e);
    const double eR = rightOf (e);
    if (pingPong)
    {
        writeInStep (lines[0], lines[1], 0.7 * send * (leftOf (x) + rightOf (x)) + feedback * eR, feedback * eL);
    }
    else
    {
        const Pair written = feedbackPair.pair() * e + sendPair.pair() * x;
        writeInStep (lines[0], lines[1], leftOf (written), rightOf (written));
    }

    meters.echoSumSq += 0.5 * (eL * eL + eR * eR);
    return x + e;
}
