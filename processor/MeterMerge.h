#pragma once

#include "engine/MeterSnapshot.h"

// Gathers a newer meter record into a target: maxima of levels and peaks,
// OR of flags, newest bits, rate and beat, sum of glitches, hits appended up
// to the record's capacity. With hasData false the target becomes a copy.
void mergeMeterSnapshot (MeterSnapshot& target, const MeterSnapshot& newer, bool& hasData);
