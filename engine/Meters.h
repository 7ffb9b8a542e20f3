#pragma once

// The engine's meter period: what each sample adds, and the snapshot a
// period's sums turn into.

#include "engine/MeterSnapshot.h"
#include "engine/StereoPair.h"

// The end of one sample: the dry input and the output it gave.
void accumulateSample (MeterAccumulator& a, Pair dry, Pair out);

// The snapshot of a period. `bits` and `rate` stand in when the period saw no
// parameter update; `beat` is the beat just after its last sample.
void publishPeriod (const MeterAccumulator& a, double bits, double rate, double beat, MeterSnapshot& s);
