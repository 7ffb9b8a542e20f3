/*
 * Renders one drum hit by adding it into a stereo buffer. renderHit looks up the voice's length
 * and gain in shapeOf and builds fresh filters and oscillators for the hit. For each sample it
 * mixes the voice's tone sources (Sweep, MetalBank), filtered noise and envelopes, then fades the
 * tail and pans the result. Noise comes from the caller's NoiseSource, and each voice takes a
 * different number of draws per sample, so the order in which hits are rendered decides the
 * samples.
 */
#include "DrumVoices.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// RBJ cookbook biquad, transposed direct form II.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    static Biquad make (double sampleRate, double freq, double q, int kind)
    {
        // Cutoffs are held at 0.45 of the sample rate, below Nyquist: at 48 kHz a 30 kHz request
        // becomes 21.6 kHz. alpha sets the bandwidth from q.
        const double w = twoPi * std::min (freq, 0.45 * sampleRate) / sampleRate;
        const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        double nb0, nb1, nb2;

        if (kind == 0)
        {
            nb0 = (1 - cw) / 2;
            nb1 = 1 - cw;
            nb2 = nb0;
        } // low-pass
        else if (kind == 1)
        {
            nb0 = (1 + cw) / 2;
            nb1 = -(1 + cw);
            nb2 = nb0;
        } // high-pass
        else
        {
            nb0 = alpha;
            nb1 = 0;
            nb2 = -alpha;
        } // band-pass

        // All five coefficients are divided by a0, so process needs no a0 term.
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = nb0 / a0;
        f.b1 = nb1 / a0;
        f.b2 = nb2 / a0;
        f.a1 = -2 * cw / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }

    static Biquad lowPass (double sr, double f, double q) { return make (sr, f, q, 0); }
    static Biquad highPass (double sr, double f, double q) { return make (sr, f, q, 1); }
    static Biquad bandPass (double sr, double f, double q) { return make (sr, f, q, 2); }

    double process (double x)
    {
        // Transposed direct form II: z1 and z2 hold the two delayed partial sums, which start at
        // zero in each new filter.
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

double decay (double t, double tau) { return std::exp (-t / tau); }

// Short linear fade-in so no voice starts with a click of its own.
double attack (double t, double seconds) { return t >= seconds ? 1.0 : t / seconds; }

// A sine whose pitch falls from `from` to `to`: the body of kicks and toms.
struct Sweep
{
    double phase = 0;

    double next (double t, double from, double to, double tau, double sampleRate)
    {
        // The frequency falls exponentially from `from` towards `to` with time constant tau: the
        // kick at pitch 1 starts at 165 Hz and is near 90 Hz after 32 ms.
        const double freq = to + (from - to) * decay (t, tau);
        phase += twoPi * freq / sampleRate;
        // One subtraction keeps the phase in range, because each step adds less than 2π while the
        // frequency stays below the sample rate.
        if (phase > twoPi)
            phase -= twoPi;
        return std::sin (phase);
    }
};

struct VoiceShape
{
    double seconds;
    double gain;
};

// seconds is the voice's full length before any choke and gain its level before velocity; the
// fallback has zero gain.
VoiceShape shapeOf (Voice v)
{
    switch (v)
    {
        case Voice::kick: return { 0.60, 0.90 };
        case Voice::snare: return { 0.40, 0.60 };
        case Voice::closedHat: return { 0.09, 1.10 };
        case Voice::openHat: return { 0.55, 0.80 };
        case Voice::clap: return { 0.45, 1.20 };
        case Voice::lowTom: return { 0.60, 0.62 };
        case Voice::highTom: return { 0.50, 0.55 };
        case Voice::rim: return { 0.08, 0.40 };
        case Voice::shaker: return { 0.12, 0.30 };
        case Voice::cowbell: return { 0.35, 0.55 };
    }
    return { 0.1, 0.0 };
}

// Six detuned square waves, the classic metallic source for hats and bells.
struct MetalBank
{
    double phases[6] {};

    double next (double sampleRate, double pitch)
    {
        static constexpr double freqs[6] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
        double sum = 0;
        for (int i = 0; i < 6; ++i)
        {
            // Phases count cycles and are kept in [0, 1) by dropping the whole part; at pitch 1
            // the highest partial runs at 800 × 1.71 = 1368 Hz.
            phases[i] += freqs[i] * 1.71 * pitch / sampleRate;
            phases[i] -= std::floor (phases[i]);
            // Each partial is +1 for the first half of its cycle and -1 for the second, so the sum
            // divided by six stays within [-1, 1].
            sum += phases[i] < 0.5 ? 1.0 : -1.0;
        }
        return sum / 6.0;
    }
};
} // namespace

void renderHit (const Hit& hit, double sampleRate, NoiseSource& noise, StereoBuffer& out)
{
    const auto shape = shapeOf (hit.voice);
    const double seconds = std::min (shape.seconds, hit.maxSeconds);
    // The hit starts at the first whole sample at or after startSample, and offset carries the
    // fraction into t: a start of 100.3 writes from sample 101, with t beginning at 0.7 samples.
    const auto first = (size_t) std::ceil (hit.startSample);
    const double offset = (double) first - hit.startSample;
    const auto length = (size_t) (seconds * sampleRate);

    // Constant-power pan.
    const double angle = (hit.pan + 1.0) * 0.25 * 3.14159265358979323846;
    const double gain = shape.gain * hit.velocity;
    // The √2 gives a centred hit (pan 0, angle π/4) full gain in each channel; pan -1 gives √2
    // times the gain on the left and nothing on the right.
    const double gl = gain * std::cos (angle) * 1.41421356237309504880;
    const double gr = gain * std::sin (angle) * 1.41421356237309504880;

    // Louder hits are a little brighter, as struck drums are.
    const double bright = 0.6 + 0.4 * hit.velocity;
    const double p = hit.pitch;

    // Every filter and oscillator is made new for each hit, so no state carries from one hit to
    // the next; each voice uses only some of them.
    Sweep body, body2;
    MetalBank metal;
    auto bp1 = Biquad::bandPass (sampleRate, 1900 * p, 0.8);
    auto hp1 = Biquad::highPass (sampleRate, 7200 * p, 0.7);
    auto hp2 = Biquad::highPass (sampleRate, 700, 0.7);
    // The lp1 cutoff follows velocity: at velocity 0.5, bright is 0.8 and the cutoff is 12400 Hz,
    // held below Nyquist by make at low sample rates.
    auto lp1 = Biquad::lowPass (sampleRate, 6000 + 8000 * bright, 0.7);
    auto bpClap = Biquad::bandPass (sampleRate, 1150 * p, 1.6);
    auto bpBell = Biquad::bandPass (sampleRate, 2600 * p, 2.5);
    auto bpShake = Biquad::bandPass (sampleRate, 6500 * p, 1.2);

    for (size_t i = 0; i < length; ++i)
    {
        const size_t at = first + i;
        // Samples past the buffer's end are dropped here.
        if (at >= out.frames())
            break;

        const double t = ((double) i + offset) / sampleRate;
        // Fade the last 4 ms so a choked or cut voice ends without a click.
        const double tailFade = std::min (1.0, (seconds - t) / 0.004);
        double s = 0;

        switch (hit.voice)
        {
            case Voice::kick:
            {
                const double tone = body.next (t, 165 * p, 47 * p, 0.032, sampleRate);
                const double click = hp2.process (noise.bipolar()) * decay (t, 0.0025) * 0.5;
                // tanh soft-clips the tone. The decay time grows with velocity and reaches 0.25 s
                // at full force.
                s = std::tanh (1.6 * tone * decay (t, 0.17 + 0.08 * hit.velocity)) + click;
                break;
            }
            case Voice::snare:
            {
                const double tone = 0.55 * body.next (t, 240 * p, 185 * p, 0.02, sampleRate)
                                    + 0.30 * body2.next (t, 400 * p, 330 * p, 0.02, sampleRate);
                // Two noise draws per sample: one goes through the band-pass and one through the
                // high-pass.
                const double rattle = lp1.process (bp1.process (noise.bipolar()) + 0.35 * hp2.process (noise.bipolar()));
                s = tone * decay (t, 0.055) + 2.4 * rattle * decay (t, 0.13) * attack (t, 0.0008);
                break;
            }
            case Voice::closedHat:
            case Voice::openHat:
            {
                // The closed hat's decay runs from 18 ms up to 30 ms with velocity; the open hat's
                // is fixed, and a choke decides its length.
                const double tau = hit.voice == Voice::closedHat ? 0.018 + 0.012 * hit.velocity : 0.22;
                const double src = 0.6 * metal.next (sampleRate, p) + 0.4 * noise.bipolar();
                s = lp1.process (hp1.process (src)) * decay (t, tau) * attack (t, 0.0005);
                break;
            }
            case Voice::clap:
            {
                // Three quick slaps, then the room's tail.
                double env = 0;
                // Slaps at 0, 10.5 and 21 ms each decay with a 6 ms time constant, and the
                // envelope takes the largest. From 21 ms on, a 90 ms tail at 0.7 joins them.
                for (int k = 0; k < 3; ++k)
                {
                    const double tk = t - 0.0105 * k;
                    if (tk >= 0)
                        env = std::max (env, decay (tk, 0.006));
                }
                if (t > 0.021)
                    env = std::max (env, 0.7 * decay (t - 0.021, 0.09));
                s = 2.2 * bpClap.process (noise.bipolar()) * env;
                break;
            }
            case Voice::lowTom:
            case Voice::highTom:
            {
                const double base = hit.voice == Voice::lowTom ? 98 : 150;
                // The pitch starts 1.7 times above the base: the low tom at pitch 1 falls from
                // 166.6 Hz to 98 Hz.
                const double tone = body.next (t, base * 1.7 * p, base * p, 0.06, sampleRate);
                s = std::tanh (1.3 * tone) * decay (t, 0.24) + 0.15 * bp1.process (noise.bipolar()) * decay (t, 0.03);
                break;
            }
            case Voice::rim:
            {
                const double tone = 0.6 * body.next (t, 1700 * p, 1650 * p, 0.01, sampleRate)
                                    + 0.4 * body2.next (t, 520 * p, 500 * p, 0.01, sampleRate);
                s = (tone + 0.5 * hp2.process (noise.bipolar())) * decay (t, 0.011);
                break;
            }
            case Voice::shaker:
                s = bpShake.process (noise.bipolar()) * attack (t, 0.012) * decay (t, 0.035) * 2.5;
                break;
            case Voice::cowbell:
            {
                // The cowbell reuses the hat partials at 0.62 times their pitch, through a narrow
                // band-pass at 2600 Hz times pitch.
                const double src = metal.next (sampleRate, 0.62 * p);
                s = bpBell.process (src) * (0.7 * decay (t, 0.02) + 0.3 * decay (t, 0.11)) * 2.0;
                break;
            }
        }

        // tailFade is 1 until the last 4 ms of the voice's length and then falls linearly; at 2 ms
        // before the end it is 0.5.
        s *= std::max (0.0, tailFade);
        // Adds into the buffer, so overlapping hits sum.
        out.left[at] += s * gl;
        out.right[at] += s * gr;
    }
}
