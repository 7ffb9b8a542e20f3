// The processor's audio callback next to the engine alone, 48 kHz stereo,
// 512-sample blocks: the difference is what the host shell costs. And what
// JUCE's plug-in wrappers add to every block.
#include "processor/QuillmereProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> drums()
{
    juce::AudioBuffer<float> b (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < blockSize; ++k)
            b.setSample (ch, k, 0.5f * std::sin (0.02f * static_cast<float> (k)) * std::exp (-0.01f * static_cast<float> (k)));
    return b;
}

void EngineAlone (benchmark::State& state)
{
    CrusherEngine engine;
    engine.prepare (rate);
    const auto input = drums();
    std::vector<float> outL (blockSize), outR (blockSize);
    double beat = 0.0;
    for (auto _ : state)
    {
        engine.process (input.getReadPointer (0), input.getReadPointer (1), outL.data(), outR.data(), blockSize, beat,
                        120.0, true);
        engine.clearMetersFresh();
        beat += blockSize / rate * 2.0;
        benchmark::DoNotOptimize (outL.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void ProcessorBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuillmereProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    const auto input = drums();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// What the audio thread adds to a block that brings 16 controller changes (a
// controller swept by hand): taking them into the ring for the page. The
// editor's timer empties the ring; here that is done between blocks.
void ControllerIntakePerBlock (benchmark::State& state)
{
    MidiControllers controllers;
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, k), k * 32);
    for (auto _ : state)
    {
        controllers.collect (midi);
        controllers.discard();
        benchmark::ClobberMemory();
    }
}

// What JUCE's wrappers do around processBlock on every block, beside it: the
// VST3 wrapper takes the callback lock; the LV2 wrapper takes it and also
// sets the bypass parameter from the host's enabled port, which locks the
// parameter's listener list.
void Vst3WrapperLocksPerBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuillmereProcessor processor;
    for (auto _ : state)
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        benchmark::ClobberMemory();
    }
}

void Lv2WrapperLocksPerBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuillmereProcessor processor;
    auto* bypass = processor.getBypassParameter();
    for (auto _ : state)
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        bypass->setValueNotifyingHost (0.0f);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (EngineAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessorBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (ControllerIntakePerBlock);
BENCHMARK (Vst3WrapperLocksPerBlock);
BENCHMARK (Lv2WrapperLocksPerBlock);
BENCHMARK_MAIN();
