#pragma once

#include "DrumVoices.h"

#include <cstdint>
#include <vector>

// A drum part written as one character per sixteenth note: 'X' accent,
// 'x' normal, 'o' ghost, '.' rest; '|' and ' ' only make bars readable.
// `pattern` repeats over the whole loop; `fill`, when given, replaces the
// loop's last steps.
struct DrumTrack
{
    Voice voice;
    const char* pattern;
    const char* fill;
    double pan;
    double pitch;
};

struct StarterLoop
{
    const char* title;
    int bpm;
    int beats;
    double swing;  // delay of every second sixteenth, as a fraction of a sixteenth
    uint32_t seed; // humanising and noise; fixed so the files never change
    std::vector<DrumTrack> tracks;
};

// The ten starter loops in the order the page lists them.
const std::vector<StarterLoop>& starterLoops();
