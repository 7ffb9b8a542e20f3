/*
 * Tests what the processor reports to a host before any audio runs: the parameter list and its
 * order, fixed answers about programs, MIDI, tail and latency, the starting values, and which bus
 * layouts the shared table expects it to accept.
 */
#include "BusLayoutCases.h"
#include "ProcessorProbe.h"

#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

TEST (Processor, HostSeesThirtyThreeParametersThenBypass)
{
    QuillmereProcessor p;
    const auto& params = p.getParameters();
    // The parameterCount parameters come in parameterIds order, each with its name and default,
    // and the bypass parameter sits after them.
    ASSERT_EQ (params.size(), parameterCount + 1);
    for (int i = 0; i < parameterCount; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), parameterIds[i]);
        EXPECT_EQ (ranged->getName (100), parameterNames[i]);
        EXPECT_FLOAT_EQ (ranged->getDefaultValue(), getDefaultNormalisedValue (i));
    }
    EXPECT_EQ (params[parameterCount], p.getBypassParameter());
    EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (params[parameterCount])->getParameterID(), "bypass");
    EXPECT_EQ (p.getName(), "QUILLMERE");
}

TEST (Processor, FixedAnswersToTheHost)
{
    QuillmereProcessor p;
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 12.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    // There is a single program: selecting program 5 leaves the current one at 0.
    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_TRUE (p.acceptsMidi()); // controllers for the page's MIDI learn
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (Processor, StartsWithDefaultsKnownAndNothingFlagged)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    struct Row
    {
        int index;
        float value;
    };
    // The host value and the page-known value start equal in each row, so nothing is flagged.
    for (auto row : { Row { param::console, 1.0f / 3.0f }, Row { param::duty, 1.0f }, Row { param::eNote, 0.5f },
                      Row { param::mix, 1.0f } })
    {
        EXPECT_FLOAT_EQ (probe.hostValue (row.index), row.value);
        EXPECT_FLOAT_EQ (probe.uiKnownValue (row.index), row.value);
    }
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (probe.hostChanged (i), 0) << parameterIds[i];
    // The sample rate reads 48000 even before prepareToPlay has run.
    EXPECT_DOUBLE_EQ (p.currentSampleRate.load(), 48000.0);
}

TEST (Processor, BusLayouts)
{
    QuillmereProcessor p;
    for (const auto& c : busLayoutCases())
    {
        // Each case gets one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}
