#pragma once

// The main bus layouts offered to the effect and whether it takes them: the
// processor's own answer, and the one a host gets through a wrapper.
#include <juce_audio_basics/juce_audio_basics.h>

struct BusLayoutCase
{
    const char* name;
    juce::AudioChannelSet in;
    juce::AudioChannelSet out;
    bool accepted;
};

inline std::vector<BusLayoutCase> busLayoutCases()
{
    using Set = juce::AudioChannelSet;
    return {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "no input to stereo", Set::disabled(), Set::stereo(), false },
        { "stereo to nothing", Set::stereo(), Set::disabled(), false },
        { "LCR to stereo", Set::createLCR(), Set::stereo(), false },
        { "stereo to quadraphonic", Set::stereo(), Set::quadraphonic(), false },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
        { "two discrete channels out", Set::stereo(), Set::discreteChannels (2), false },
    };
}
