#pragma once

// The texts a host shows for every parameter at 0, at its default and at 1;
// shared by the unit tests and the test that loads the built plug-in.
namespace valueTexts
{
struct TextRow
{
    const char* id;
    const char* atZero;
    const char* atDefault;
    const char* atOne;
};

// The host's texts at 0, at the default and at 1, for every parameter in order.
inline const TextRow textTable[] = {
    { "console", "POCKET 4", "HOME 8", "DISC 32" },
    { "crunch", "0%", "25%", "100%" },
    { "bias", "Bits 100%", "Both", "Rate 100%" },
    { "alias", "0%", "35%", "100%" },
    { "recon", "Native", "Native", "Soft" },
    { "dither", "0%", "0%", "100%" },
    { "quirk", "0%", "30%", "100%" },
    { "chip", "0%", "15%", "100%" },
    { "duty", "12.5%", "50%", "50%" },
    { "chipOct", "0 oct", "0 oct", "-2 oct" },
    { "chipTone", "800 Hz", "4.1 kHz", "12.0 kHz" },
    { "chipGate", "-60 dB", "-45.6 dB", "-12 dB" },
    { "noise", "0%", "20%", "100%" },
    { "nMode", "Long", "Long", "Short" },
    { "nPitch", "1 / 16", "12 / 16", "16 / 16" },
    { "nKey", "Hats", "Hats", "Free" },
    { "nDecay", "10 ms", "36 ms", "400 ms" },
    { "echo", "0%", "10%", "100%" },
    { "eNote", "1/16", "1/8D", "1/2" },
    { "eFb", "0%", "31%", "90%" },
    { "eTone", "1.2 kHz", "3.0 kHz", "12.0 kHz" },
    { "eDegrade", "0%", "30%", "100%" },
    { "ePing", "Off", "Off", "On" },
    { "drive", "+0.0 dB", "+3.6 dB", "+24.0 dB" },
    { "clip", "Soft", "Soft", "Wrap" },
    { "contacts", "0%", "0%", "100%" },
    { "crushOn", "Off", "On", "On" },
    { "chipOn", "Off", "On", "On" },
    { "noiseOn", "Off", "On", "On" },
    { "echoOn", "Off", "On", "On" },
    { "dacOn", "Off", "On", "On" },
    { "mix", "0%", "100%", "100%" },
    { "output", "-12.0 dB", "0.0 dB", "12.0 dB" },
};
inline constexpr int rowCount = sizeof (textTable) / sizeof (textTable[0]);
} // namespace valueTexts
