/*
 * Gives tests direct reads of the processor's private state, plus a scriptable play head,
 * parameter lookup by id and a fixed test signal. ProcessorProbe holds a reference to one
 * processor, and each accessor reads one internal value, loading atomics where they are used.
 * Because it holds a reference, a probe must not outlive its processor.
 */
#pragma once

// Test access to the processor's insides, and small fixtures shared by the
// processor tests.
#include "processor/QuillmereProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

struct ProcessorProbe
{
    QuillmereProcessor& p;

    CrusherEngine& engine() { return p.engine; }
    // The capacity is the size of the left input buffer, in samples.
    int chunkCapacity() const { return static_cast<int> (p.inputLeft.size()); }
    int hostChanged (int i) const { return p.hostChanged[i].load(); }
    float uiKnownValue (int i) const { return p.uiKnownValue[i].load(); }
    float hostValue (int i) const { return p.hostValue[i].load(); }
    double lastBeatPosition() const { return p.lastBeatPosition; }
    double loopReadPos() const { return p.audition.readPosition(); }
    juce::SpinLock& meterLock() { return p.meterLock; }
    juce::SpinLock& uiValuesLock() { return p.uiValuesLock; }
    int loopGeneration() const { return p.audition.generation(); }
    std::shared_ptr<const QuillmereProcessor::LoopPlay> installedLoop() const { return p.audition.installedLoop(); }
    std::shared_ptr<const QuillmereProcessor::LoopSrc> loopSource() const { return p.audition.source(); }
    bool preparing() const { return p.audition.preparing(); }
};

// A play head that answers with whatever the test sets.
struct TestPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    std::optional<double> ppq;
    bool playing = false;
    bool answers = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // When answers is false, this acts as a host that gives no position. Otherwise only the
        // fields the test has set are filled in.
        if (! answers)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

inline juce::RangedAudioParameter* parameterById (QuillmereProcessor& p, const char* id)
{
    return p.apvts.getParameter (id);
}

// A plain buffer of `channels` x `samples` filled with a deterministic signal.
inline juce::AudioBuffer<float> testSignal (int channels, int samples, float scale = 0.5f)
{
    // Each channel is a sine with its own step, 0.05 times the channel number per sample. It
    // starts at k + 1 so the first sample is not zero, and values stay within plus or minus scale.
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < samples; ++k)
            b.setSample (ch, k, scale * std::sin (0.05f * static_cast<float> (k + 1) * static_cast<float> (ch + 1)));
    return b;
}
