// QUILLMERE (VST3) and a plain bit and rate crusher (Calf Crusher, LV2)
// hosted through JUCE, both at their defaults, 48 kHz stereo in blocks of
// 512, playing the same signals in turn: a drum loop, a sparse track (70 %
// exact zeros) and white noise. The two are timed in alternating rounds of
// the same run, so a busy machine slows both alike; each one's multiple of
// real time comes from its thread's CPU time, and the ratio is reported both
// from the totals and as the median of the rounds. No editor is open, so
// QUILLMERE's drum detector rests, as in a render.
//   hosted_bench [rounds] [blocks per round] [another QUILLMERE.vst3 bundle]

#include "BenchSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const char* const crusherUri = "http://calf.sourceforge.net/plugins/Crusher";

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format, const juce::String& id)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, id);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    if (plugin == nullptr)
        std::printf ("%s: %s\n", id.toRawUTF8(), error.toRawUTF8());
    return plugin;
}

// One plug-in with the signal it plays and its own position in it.
struct Player
{
    const char* name;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    const StereoSignal* loop = nullptr;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int position = 0;
    double seconds = 0.0;
    long blocks = 0;

    bool prepare()
    {
        auto layout = plugin->getBusesLayout();
        if (layout.inputBuses.size() > 0)
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        if (layout.outputBuses.size() > 0)
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        plugin->setBusesLayout (layout);
        plugin->setRateAndBufferSizeDetails (rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);
        buffer.setSize (std::max (2, std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels())),
                        blockSize);
        return plugin->getTotalNumInputChannels() == 2 && plugin->getTotalNumOutputChannels() == 2;
    }

    // Runs count blocks and returns their CPU time.
    double run (int count)
    {
        const int length = static_cast<int> (loop->left.size());
        const double start = threadSeconds();
        for (int b = 0; b < count; ++b)
        {
            buffer.copyFrom (0, 0, loop->left.data() + position, blockSize);
            buffer.copyFrom (1, 0, loop->right.data() + position, blockSize);
            plugin->processBlock (buffer, midi);
            midi.clear();
            position += blockSize;
            if (position + blockSize > length)
                position = 0;
        }
        const double spent = threadSeconds() - start;
        seconds += spent;
        blocks += count;
        return spent;
    }

    double realTimeMultiple() const
    {
        return static_cast<double> (blocks) * blockSize / rate / seconds;
    }
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string loadAverage()
{
    std::ifstream in ("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Both players on one signal: a warm-up round each, then the rounds,
// alternating which one goes first so neither always follows the other.
void compare (Player& ours, Player* crusher, const StereoSignal& input, int rounds, int blocksPerRound)
{
    std::vector<double> ratios;
    for (Player* p : { &ours, crusher })
    {
        if (p == nullptr)
            continue;
        p->loop = &input;
        p->position = 0;
        p->run (blocksPerRound);
        p->seconds = 0.0;
        p->blocks = 0;
    }
    for (int r = 0; r < rounds; ++r)
    {
        double oursSpent = 0.0;
        double crusherSpent = 0.0;
        if (r % 2 == 0 || crusher == nullptr)
        {
            oursSpent = ours.run (blocksPerRound);
            if (crusher != nullptr)
                crusherSpent = crusher->run (blocksPerRound);
        }
        else
        {
            crusherSpent = crusher->run (blocksPerRound);
            oursSpent = ours.run (blocksPerRound);
        }
        if (crusherSpent > 0.0)
            ratios.push_back (oursSpent / crusherSpent);
    }

    std::printf ("  %-22s %8.1f x real time  %8.2f us per block\n", ours.name, ours.realTimeMultiple(),
                 1e6 * ours.seconds / static_cast<double> (ours.blocks));
    if (crusher == nullptr)
        return;
    std::printf ("  %-22s %8.1f x real time  %8.2f us per block\n", crusher->name, crusher->realTimeMultiple(),
                 1e6 * crusher->seconds / static_cast<double> (crusher->blocks));
    std::printf ("  cost per block, QUILLMERE / Calf Crusher: %.2f (totals), %.2f (median of rounds)\n",
                 ours.seconds / crusher->seconds, median (ratios));
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 40;
    const int blocksPerRound = argc > 2 ? std::max (1, std::atoi (argv[2])) : 200;

    juce::ScopedJuceInitialiser_GUI juce;

    juce::VST3PluginFormat vst3;
    // The binary sits in QUILLMERE.vst3/Contents/<architecture>/.
    const auto bundle = argc > 3 ? juce::File (juce::String (argv[3]))
                                 : juce::File (QUILLMERE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    Player ours { "QUILLMERE (VST3)", instantiate (vst3, bundle.getFullPathName()) };
    if (ours.plugin == nullptr || ! ours.prepare())
    {
        std::printf ("QUILLMERE: no usable plug-in at %s\n", bundle.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::LV2PluginFormat lv2;
    Player crusher { "Calf Crusher (LV2)", instantiate (lv2, crusherUri) };
    const bool haveCrusher = crusher.plugin != nullptr && crusher.prepare();
    if (! haveCrusher)
        std::printf ("Calf Crusher not found (package calf-plugins): timing QUILLMERE alone.\n");

    std::printf ("%d rounds of %d blocks of %d samples at %.0f Hz, stereo (%.1f s of audio each); load %s\n", rounds,
                 blocksPerRound, blockSize, rate, rounds * blocksPerRound * blockSize / rate, loadAverage().c_str());
    for (const char* signal : { "drums", "sparse", "noise" })
    {
        StereoSignal input;
        makeBenchSignal (signal, rate, input);
        std::printf ("\n%s\n", signal);
        compare (ours, haveCrusher ? &crusher : nullptr, input, rounds, blocksPerRound);
    }
    std::printf ("\nload %s\n", loadAverage().c_str());

    ours.plugin->releaseResources();
    if (haveCrusher)
        crusher.plugin->releaseResources();
    return 0;
}
