// A fixed run of the engine for profilers (perf, callgrind): a setting and a
// block count in, nothing but the run in between, so instruction counts are
// steady where wall-clock figures on a shared machine are not.
//   engine_profile defaults|high|console0..console3 [blocks]

#include "DrumLoop.h"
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

    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    if (std::strcmp (setting, "high") == 0)
        everyStageHigh (*engine);
    else if (std::strncmp (setting, "console", 7) == 0)
    {
        engine->setTarget (param::console, std::atoi (setting + 7));
        engine->setTarget (param::quirk, 1.0);
    }
    else if (std::strcmp (setting, "defaults") != 0)
    {
        std::fprintf (stderr, "unknown setting %s\n", setting);
        return 1;
    }

    const DrumLoop input = makeDrumLoop (rate);
    const int length = static_cast<int> (input.left.size());
    std::vector<float> outL (blockSize), outR (blockSize);
    int position = 0;
    double beat = 0.0;
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        engine->process (input.left.data() + position, input.right.data() + position, outL.data(), outR.data(),
                         blockSize, beat, 120.0, true);
        engine->clearMetersFresh();
        sum += outL[0] + outR[blockSize - 1];
        position += blockSize;
        if (position + blockSize > length)
            position = 0;
        beat += blockSize * 2.0 / rate;
    }
    std::printf ("%s: %d blocks of %d, checksum %.17g\n", setting, blocks, blockSize, sum);
    return 0;
}
