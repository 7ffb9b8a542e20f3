// What a loop sent by the page costs the host's message thread: the
// "loop" message handled by the real bridge and processor, then every turn
// of the message loop until the prepared loop is installed; the figure is
// the longest single turn. Inputs: the hostile files of the fuzz corpus, a
// starter-sized loop, a ten-minute file (the longest accepted) and a file of
// the size limit (the largest accepted). Beside
// them, the decode itself on its own thread, next to JUCE's WAV reader doing
// the same file on the host's thread as before.
#include "LoopIntake.h"
#include "tests/fuzz/HostileWavs.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct Input
{
    std::string name;
    juce::String base64;
};

const std::vector<Input>& inputs()
{
    static const std::vector<Input> all = [] {
        std::vector<Input> list;
        for (const auto& c : hostileWavs::cases())
            list.push_back ({ c.name, juce::Base64::toBase64 (c.file.data(), c.file.size()) });
        const auto starter = LoopIntake::pcmFile (2, 44100, 899640); // 32 beats at 94 BPM, as the longest starter
        list.push_back ({ "starter-sized loop, 20 s stereo at 44.1 kHz", juce::Base64::toBase64 (starter.data(), starter.size()) });
        const auto longest = LoopIntake::pcmFile (1, 22050, 22050 * 600);
        list.push_back ({ "ten minutes, mono 16-bit at 22.05 kHz", juce::Base64::toBase64 (longest.data(), longest.size()) });
        const auto largest = LoopIntake::largestAcceptedFile();
        list.push_back ({ "the largest accepted file, 36 MB: 214 s stereo 16-bit at 44.1 kHz",
                          juce::Base64::toBase64 (largest.data(), largest.size()) });
        return list;
    }();
    return all;
}

// The longest turn of the message thread from the "loop" message until the
// bridge and the processor have nothing left to do for it.
void HostThreadLongestTurn (benchmark::State& state)
{
    const auto& input = inputs()[(size_t) state.range (0)];
    state.SetLabel (input.name);

    LoopIntake intake;
    for (auto _ : state)
    {
        const auto longest = intake.longestTurnMs (input.base64);
        if (! longest)
        {
            state.SkipWithError ("never settled");
            break;
        }
        state.SetIterationTime (*longest / 1000.0);
    }
}

// The decode alone, as the decoder thread runs it.
void DecodeOnItsThread (benchmark::State& state)
{
    const auto& input = inputs()[(size_t) state.range (0)];
    state.SetLabel (input.name);
    for (auto _ : state)
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        benchmark::DoNotOptimize (decodeWav (input.base64, audio, rate));
    }
}

// The same file through juce::Base64 and JUCE's WAV reader, as the message
// thread used to decode it (well-formed files only: the hostile ones hang it).
void JuceReaderOnTheHostThread (benchmark::State& state)
{
    const auto& input = inputs()[(size_t) state.range (0)];
    state.SetLabel (input.name);
    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream stream (bytes, false);
        juce::Base64::convertFromBase64 (stream, input.base64);
        stream.flush();
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
}

// The step before the bridge: the web view layer turns the page's message
// text into a var on the message thread, as it does for every message.
void PageMessageParse (benchmark::State& state)
{
    const auto& input = inputs()[(size_t) state.range (0)];
    state.SetLabel (input.name);
    const auto text = juce::JSON::toString (LoopIntake::loopMessage (input.base64), true);
    const std::string utf8 = text.toStdString();
    for (auto _ : state)
    {
        juce::var message;
        benchmark::DoNotOptimize (juce::JSON::parse (juce::String::fromUTF8 (utf8.data(), (int) utf8.size()), message));
    }
}

void everyInput (benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < (int) inputs().size(); ++i)
        b->Arg (i);
}

void wellFormedOnly (benchmark::internal::Benchmark* b)
{
    const int count = (int) inputs().size();
    b->Arg (count - 3)->Arg (count - 2)->Arg (count - 1);
}
} // namespace

BENCHMARK (HostThreadLongestTurn)->Apply (everyInput)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);
BENCHMARK (DecodeOnItsThread)->Apply (wellFormedOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (PageMessageParse)->Apply (wellFormedOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (JuceReaderOnTheHostThread)->Apply (wellFormedOnly)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
