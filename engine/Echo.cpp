#include "engine/CrusherEngine.h"

#include "engine/Formulas.h"
#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double echoNoteBeats[7] = { 0.25, 1.0 / 3.0, 0.5, 0.75, 1.0, 1.5, 2.0 };
}

void CrusherEngine::updateEchoValues()
{
    const double echo = currentValues[param::echo];
    echoSend = targetValues[param::echoOn] >= 0.5 ? 1.2 * (echo * echo) : 0.0;

    const double beats = echoNoteBeats[tableIndex (targetValues[param::eNote], 7, 3)];
    echoDelaySamples = std::min (static_cast<double> (echoLines[0].size - 8), 60.0 / bpm * sampleRate * beats);

    echoFeedback = echoFeedbackAmount (currentValues[param::eFb]);
    echoToneCoefficient = 1.0 - std::exp (-2.0 * pi * 1200.0 * std::pow (10.0, currentValues[param::eTone]) / sampleRate);
    echoDegrade = currentValues[param::eDegrade];

    // From the crusher's values of this update, whether or not the crusher runs.
    echoDegradeLevels = std::pow (2.0, std::max (effectiveBits - 1.0, 3.0) - 1.0);
    echoDegradeStep = std::min (0.75 * effectiveRate / sampleRate, 1.0);

    pingPong = targetValues[param::ePing] >= 0.5;
}

Pair CrusherEngine::runEcho (Pair x)
{
    const int32_t size = echoLines[0].size;
    if (echoSend > 1e-5)
        echoTail = size;
    if (echoTail == 0)
        return x;
    --echoTail;

    // The two lines are written together, so they share one read position.
    const double* lineL = echoLines[0].samples.get();
    const double* lineR = echoLines[1].samples.get();
    double pos = echoLines[0].writeIndex - echoDelaySamples;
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

    Pair tone = loadPair (echoToneState);
    tone = tone + (tap - tone) * paired.echoTone.pair();
    storePair (echoToneState, tone);
    Pair highpass = loadPair (echoHighpassState);
    highpass = highpass + (tone - highpass) * paired.echoHighpass.pair();
    storePair (echoHighpassState, highpass);
    Pair e = tone - highpass;

    if (echoDegrade > 1e-4)
    {
        echoDegradePhase += echoDegradeStep;
        if (echoDegradePhase >= 1.0)
        {
            echoDegradePhase -= 1.0;
            if (echoDegradePhase >= 1.0)
                echoDegradePhase = 0.0;
            const double n = echoDegradeLevels;
            const double lanes[2] = { leftOf (e), rightOf (e) };
            for (int c = 0; c < 2; ++c)
            {
                const double q = std::floor (lanes[c] * n + 0.5) / n;
                echoHeld[c] = q < -1.0 ? -1.0 : std::min (q, 1.0 - 1.0 / n);
            }
        }
        e = e + (loadPair (echoHeld) - e) * paired.echoDegrade.pair();
    }

    const double eL = leftOf (e);
    const double eR = rightOf (e);
    if (pingPong)
    {
        writeInStep (echoLines[0], echoLines[1], 0.7 * echoSend * (leftOf (x) + rightOf (x)) + echoFeedback * eR,
                     echoFeedback * eL);
    }
    else
    {
        const Pair written = paired.echoFeedback.pair() * e + paired.echoSend.pair() * x;
        writeInStep (echoLines[0], echoLines[1], leftOf (written), rightOf (written));
    }

    accumulator.echoSumSq += 0.5 * (eL * eL + eR * eR);
    return x + e;
}
