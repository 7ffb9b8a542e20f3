/*
 * Tempo-synced stereo echo. prepare allocates a line of about 3.1 seconds. update turns settings
 * and tempo into a send, delay length, feedback and filter shares. process reads an interpolated
 * tap, filters it and may requantise it, then writes input and feedback back and adds the tap to
 * the signal. tail keeps it running one line length after the send falls quiet.
 */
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
    // The line is allocated before anything changes, so a refusal keeps the old state whole.
    DelayLine fresh;
    // At 48 kHz this gives 148812 frames: 3.1 seconds plus 12 frames of margin.
    if (! fresh.resize (static_cast<int32_t> (12 + std::trunc (3.1 * newSampleRate))))
        return false;
    line = std::move (fresh);
    sampleRate = newSampleRate;
    highpassCoefficient.set (1.0 - std::exp (-2.0 * pi * 140.0 / sampleRate));
    return true;
}

void Echo::reset()
{
    line.clear();
    degradePhase = 0.0;
    for (int c = 0; c < 2; ++c)
        held[c] = toneState[c] = highpassState[c] = 0.0;
    tail = 0;
}

void Echo::update (const EchoSettings& s, double bpm)
{
    send = s.on ? 1.2 * (s.amount * s.amount) : 0.0;
    // Half a beat at 120 bpm and 48 kHz gives 12000 samples; capping at size - 8 keeps the tap and
    // the frame after it behind the write position.
    delaySamples = std::min (static_cast<double> (line.size - 8), 60.0 / bpm * sampleRate * noteBeats[s.note]);
    feedback = echoFeedbackAmount (s.feedback);
    toneCoefficient.set (1.0 - std::exp (-2.0 * pi * 1200.0 * std::pow (10.0, s.tone) / sampleRate));
    degrade = s.degrade;
    // For 8 crusher bits, max(7, 3) - 1 = 6 gives 64 levels, so repeats are quantised in steps of
    // 1/64.
    degradeLevels = std::pow (2.0, std::max (s.crusherBits - 1.0, 3.0) - 1.0);
    degradeStep = std::min (0.75 * s.crusherRate / sampleRate, 1.0);
    pingPong = s.pingPong;
    degradeAmount.set (degrade);
    feedbackPair.set (feedback);
    sendPair.set (send);
}

void Echo::process (Pair* x, int count, MeterAccumulator& meters)
{
    const int32_t size = line.size;
    // An audible send restarts the tail at a full line length, so repeats already in the line die
    // out after the send stops.
    if (send > 1e-5)
        tail = size;
    // The samples the echo still runs in this run; the rest pass unchanged.
    const int running = tail - 1 < count ? tail : count;
    if (running <= 0)
        return;
    tail = send > 1e-5 ? size - 1 : tail - running;

    // State and values as locals for the run.
    Pair* frames = line.frames.get();
    int32_t write = line.writeIndex;
    int32_t dirty = line.dirtyCount;
    Pair tone = loadPair (toneState);
    Pair highpass = loadPair (highpassState);
    Pair heldPair = loadPair (held);
    double phase = degradePhase;
    const Pair toneShare = toneCoefficient.pair();
    const Pair highpassShare = highpassCoefficient.pair();
    const Pair degradeShare = degradeAmount.pair();
    const bool degrading = degrade > 1e-4;
    double energy = meters.echoSumSq;

    for (int i = 0; i < running; ++i)
    {
        const Pair in = x[i];
        // With write 10, delay 12000.5 and size 148812, pos wraps to 136821.5, and the tap lies
        // halfway between frames 136821 and 136822.
        double pos = write - delaySamples;
        while (pos < 0.0)
            pos += size;
        // pos is not negative here, so truncation is the floor.
        auto index = static_cast<int32_t> (pos);
        const double k = index;
        if (index >= size)
            index -= size;
        const int32_t next = index + 1 == size ? 0 : index + 1;
        const Pair a = frames[index];
        const Pair b = frames[next];
        const Pair tap = a + (b - a) * both (pos - k);

        tone = tone + (tap - tone) * toneShare;
        // The tone low-pass feeds a 140 Hz one-pole low-pass whose output is taken away, leaving a
        // high-passed repeat.
        highpass = highpass + (tone - highpass) * highpassShare;
        Pair e = tone - highpass;

        if (degrading)
        {
            phase += degradeStep;
            if (phase >= 1.0)
            {
                phase -= 1.0;
                if (phase >= 1.0)
                    phase = 0.0;
                const Pair n = both (degradeLevels);
                const Pair q = floorPair (e * n + both (0.5)) / n;
                // Quantised values are held to -1 below and to 1 - 1/levels above, and stay held
                // until the next degrade tick.
                heldPair = choose (less (q, both (-1.0)), both (-1.0), minimum (q, both (1.0 - 1.0 / degradeLevels)));
            }
            e = e + (heldPair - e) * degradeShare;
        }

        const double eL = leftOf (e);
        const double eR = rightOf (e);
        if (pingPong)
            frames[write] = pairOf (0.7 * send * (leftOf (in) + rightOf (in)) + feedback * eR, feedback * eL);
        else
            frames[write] = feedbackPair.pair() * e + sendPair.pair() * in;
        write = write + 1 == size ? 0 : write + 1;
        if (dirty < size)
            ++dirty;

        energy += 0.5 * (eL * eL + eR * eR);
        x[i] = in + e;
    }

    line.writeIndex = write;
    line.dirtyCount = dirty;
    storePair (toneState, tone);
    storePair (highpassState, highpass);
    storePair (held, heldPair);
    degradePhase = phase;
    meters.echoSumSq = energy;
}
