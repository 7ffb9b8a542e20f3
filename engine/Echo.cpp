#include "engine/CrusherEngine.h"

#include "engine/Formulas.h"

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

    const double beats = echoNoteBeats[tableIndex(targetValues[param::eNote], 7, 3)];
    echoDelaySamples = std::min(static_cast<double>(echoLines[0].size - 8), 60.0 / bpm * sampleRate * beats);

    echoFeedback = echoFeedbackAmount(currentValues[param::eFb]);
    echoToneCoefficient = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * 1200.0
                                         * std::pow(10.0, currentValues[param::eTone]) / sampleRate);
    echoDegrade = currentValues[param::eDegrade];

    // From the crusher's values of this update, whether or not the crusher runs.
    echoDegradeLevels = std::pow(2.0, std::max(effectiveBits - 1.0, 3.0) - 1.0);
    echoDegradeStep = std::min(0.75 * effectiveRate / sampleRate, 1.0);

    pingPong = targetValues[param::ePing] >= 0.5;
}

void CrusherEngine::runEcho(double& left, double& right)
{
    const int32_t size = echoLines[0].size;
    if (echoSend > 1e-5)
        echoTail = size;
    if (echoTail == 0)
        return;
    --echoTail;

    double e[2];
    for (int c = 0; c < 2; ++c)
    {
        const DelayLine& line = echoLines[c];
        double pos = line.writeIndex - echoDelaySamples;
        while (pos < 0.0)
            pos += size;
        // pos is not negative here, so truncation is the floor.
        auto index = static_cast<int32_t>(pos);
        const double k = index;
        if (index >= size)
            index -= size;
        const int32_t next = index + 1 == size ? 0 : index + 1;
        const double a = line.samples[index];
        const double b = line.samples[next];
        const double tap = a + (b - a) * (pos - k);

        echoToneState[c] += (tap - echoToneState[c]) * echoToneCoefficient;
        const double t = echoToneState[c];
        echoHighpassState[c] += (t - echoHighpassState[c]) * echoHighpassCoefficient;
        e[c] = t - echoHighpassState[c];
    }

    if (echoDegrade > 1e-4)
    {
        echoDegradePhase += echoDegradeStep;
        if (echoDegradePhase >= 1.0)
        {
            echoDegradePhase -= 1.0;
            if (echoDegradePhase >= 1.0)
                echoDegradePhase = 0.0;
            const double n = echoDegradeLevels;
            for (int c = 0; c < 2; ++c)
            {
                const double q = std::floor(e[c] * n + 0.5) / n;
                echoHeld[c] = q < -1.0 ? -1.0 : std::min(q, 1.0 - 1.0 / n);
            }
        }
        for (int c = 0; c < 2; ++c)
            e[c] = e[c] + (echoHeld[c] - e[c]) * echoDegrade;
    }

    if (pingPong)
    {
        echoLines[0].write(0.7 * echoSend * (left + right) + echoFeedback * e[1]);
        echoLines[1].write(echoFeedback * e[0]);
    }
    else
    {
        echoLines[0].write(echoFeedback * e[0] + echoSend * left);
        echoLines[1].write(echoFeedback * e[1] + echoSend * right);
    }

    left += e[0];
    right += e[1];
    accumulator.echoSumSq += 0.5 * (e[0] * e[0] + e[1] * e[1]);
}
