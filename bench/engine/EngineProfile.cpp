// A fixed run of the engine for profilers (perf, callgrind): a setting, a
// block count and a signal in, nothing but the run in between, so
// instruction counts are steady where wall-clock figures on a shared machine
// are not. The drum detector runs only with "hits", as in the plug-in only
// while an editor shows them.
//   engine_profile defaults|high|high-soft|console0..console3 [blocks] [drums|sparse|noise] [hits]

#include "BenchSignals.h"
#include "EngineSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int main (int argc, char** argv)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const char* setting = argc > 1 ? argv[1] : "defaults";
    const int blocks = argc > 2 ? std::atoi (argv[2]) : 2000;
    const char* signal = argc > 3 ? argv[3] : "drums";
    const bool hits = argc > 4 && std::strcmp (argv[4], "hits") == 0;

    const FlushDenormals flush;
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    engine->setHitDetection (hits);
    if (! applySetting (*engine, setting))
    {
        std::fprintf (stderr, "unknown setting %s\n", setting);
        return 1;
    }
    StereoSignal input;
    if (! makeBenchSignal (signal, rate, input))
    {
        std::fprintf (stderr, "unknown signal %s\n", signal);
        return 1;
    }

    const int length = static_cast<int> (input.left.size());
    std::vector<float> outL (blockSize), outR (blockSize);
    int position = 0;
    double beat = 0.0;
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        // A block of exact zeros is flagged silent, as the processor does.
        bool signalInBlock = false;
        for (int k = 0; k < blockSize && ! signalInBlock; ++k)
            signalInBlock = input.left[static_cast<size_t> (position + k)] != 0.0f
                            || input.right[static_cast<size_t> (position + k)] != 0.0f;
        engine->process (input.left.data() + position, input.right.data() + position, outL.data(), outR.data(),
                         blockSize, beat, 120.0, signalInBlock);
        engine->clearMetersFresh();
        sum += outL[0] + outR[blockSize - 1];
        position += blockSize;
        if (position + blockSize > length)
            position = 0;
        beat += blockSize * 2.0 / rate;
    }
    std::printf ("%s on %s%s: %d blocks of %d, checksum %.17g\n", setting, signal, hits ? " with hits" : "", blocks,
                 blockSize, sum);
    return 0;
}
