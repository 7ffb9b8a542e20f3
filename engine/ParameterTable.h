#pragma once

// The shared vocabulary of parameters: the same index means the same
// parameter in the engine, the processor and the page.

#include <cstdint>

inline constexpr int parameterCount = 33;

// Parameter indices, in table order: a row per section, laid out by hand.
namespace param
{
// clang-format off
enum : int
{
    console, crunch, bias, alias, recon, dither, quirk,
    chip, duty, chipOct, chipTone, chipGate,
    noise, nMode, nPitch, nKey, nDecay,
    echo, eNote, eFb, eTone, eDegrade, ePing,
    drive, clip, contacts,
    crushOn, chipOn, noiseOn, echoOn, dacOn,
    mix, output
};
// clang-format on
}

inline constexpr const char* parameterIds[parameterCount] = {
    "console", "crunch", "bias", "alias", "recon", "dither", "quirk",
    "chip", "duty", "chipOct", "chipTone", "chipGate",
    "noise", "nMode", "nPitch", "nKey", "nDecay",
    "echo", "eNote", "eFb", "eTone", "eDegrade", "ePing",
    "drive", "clip", "contacts",
    "crushOn", "chipOn", "noiseOn", "echoOn", "dacOn",
    "mix", "output"
};

inline constexpr const char* parameterNames[parameterCount] = {
    "Console", "Crunch", "Bits-Rate Bias", "Aliasing", "DAC Filter", "Dither", "Quirk",
    "Chip", "Chip Duty", "Chip Octave", "Chip Tone", "Chip Gate",
    "Noise", "Noise Mode", "Noise Pitch", "Noise Key", "Noise Decay",
    "Echo", "Echo Time", "Echo Feedback", "Echo Tone", "Echo Degrade", "Echo Ping-Pong",
    "Drive", "Clip", "Bad Contacts",
    "Crush On", "Chip On", "Noise On", "Echo On", "DAC On",
    "Mix", "Output"
};

struct ConsolePreset
{
    const char* name;
    int32_t year;
    double bits;
    double rateHz;
};

inline constexpr int consoleCount = 4;

inline constexpr ConsolePreset consolePresets[consoleCount] = {
    { "POCKET 4", 1989, 4.0, 8192.0 },
    { "HOME 8", 1985, 7.0, 16744.0 },
    { "SUPER 16", 1991, 8.0, 32000.0 },
    { "DISC 32", 1995, 12.0, 22050.0 },
};

inline constexpr const char* reconLabels[3] = { "Native", "Raw", "Soft" };
inline constexpr const char* dutyLabels[3] = { "12.5%", "25%", "50%" };
inline constexpr const char* octaveLabels[3] = { "0 oct", "-1 oct", "-2 oct" };
inline constexpr const char* noiseModeLabels[2] = { "Long", "Short" };
inline constexpr const char* noiseKeyLabels[4] = { "Hats", "Snare", "All", "Free" };
inline constexpr const char* echoNoteLabels[7] = { "1/16", "1/8T", "1/8", "1/8D", "1/4", "1/4D", "1/2" };
inline constexpr const char* clipLabels[3] = { "Soft", "Hard", "Wrap" };
inline constexpr const char* switchLabels[2] = { "Off", "On" };

// Index of an id (exact, case-sensitive); -1 when it is not in the table or null.
int findParameterIndex (const char* id);

// Number of choices of a stepped parameter; 0 for continuous ones and for
// any index outside the table.
int getChoiceCount (int index);

// Plain default (0..1, or a choice index); 0.0 outside the table.
double getDefaultValue (int index);
