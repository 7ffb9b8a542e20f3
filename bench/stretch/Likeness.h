#pragma once

#include "LoopSignals.h"

// How like the pattern rendered directly at the host tempo a stretched loop
// is: in its envelope (timing), its pitch, its short-time spectrum (timbre)
// and its level. A loop simply played faster follows the envelope well but
// fails on pitch and timbre.
struct Likeness
{
    double envelopeCorrelation; // of 5 ms RMS envelopes, both channels; 1 is best
    double chromaCorrelation;   // of the pitch-class profiles, 40 Hz to 2 kHz; 1 is best
    double spectralDistanceDb;  // log-spectral distance, levels matched; 0 is best
    double levelDifferenceDb;   // energy of the stretched loop against the direct one
};

Likeness compareWithDirect (const LoopSignal& signal, const Channels& stretched);
