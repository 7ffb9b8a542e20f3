#pragma once

// Loops built in code, and a bounded run of JUCE's message loop so that
// posted installations arrive without a display or an application.
#include "tests/support/HangGuard.h"
#include "audition/Audition.h"

#include <cmath>
#include <functional>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Dispatches messages until `done` holds or `timeoutMs` passes.
inline bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs = hangGuardMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32> (timeoutMs))
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

// A decaying click every beat: a drum loop small enough to prepare quickly.
inline juce::AudioBuffer<float> clickLoop (int channels, int samples, double rate, double bpm, float peak = 0.8f)
{
    juce::AudioBuffer<float> b (channels, samples);
    const int beat = static_cast<int> (rate * 60.0 / bpm);
    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < samples; ++k)
        {
            const int t = k % beat;
            b.setSample (ch, k, peak * std::exp (-0.002f * static_cast<float> (t)) * std::sin (0.15f * static_cast<float> (t) * static_cast<float> (ch + 1)));
        }
    return b;
}

inline Audition::LoopSrc sourceOf (juce::AudioBuffer<float> audio, double rate, double bpm = 0.0)
{
    Audition::LoopSrc s;
    s.audio = std::move (audio);
    s.sampleRate = rate;
    s.bpm = bpm;
    return s;
}
