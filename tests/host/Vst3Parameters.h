#pragma once

#include "ValueTextTable.h"

// What a host sees of the VST3's parameters: the 33 and "bypass" first, then
// one per MIDI channel and controller (the 128 controllers, aftertouch and
// pitch bend), through which VST3 hosts send controllers to a plug-in that
// takes MIDI. None of those may be automated.
constexpr int vst3OwnParameters = valueTexts::rowCount + 1;
constexpr int vst3MidiControllerParameters = 16 * 130;
