#pragma once

#include <string>
#include <vector>

// Drum loops rendered from note events, so that the same pattern can be
// rendered directly at the host's tempo and compared with a stretched loop.

using Channels = std::vector<std::vector<float>>;

constexpr double hostRate = 48000.0;

struct LoopSignal
{
    std::string name;
    Channels loop;   // at the loop's tempo, brought to the host rate as the loop job does
    Channels direct; // the same pattern rendered at the host's tempo and rate
    double ratio;    // host tempo over loop tempo
};

// 16 beats: kick on 1 and 3, snare on 2 and 4, hats on eighths; from
// 44.1 kHz / 100 BPM to 48 kHz / 120 BPM.
const LoopSignal& drumLoop();

// The same pattern stopped dead a tenth of a beat into the kick on the 15th
// beat, the rest of the bar silent; from 44.1 kHz / 60 BPM to 48 kHz / 120 BPM.
const LoopSignal& hardStopLoop();
