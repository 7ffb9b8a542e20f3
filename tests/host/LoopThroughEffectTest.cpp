// A 16-beat drum loop at 44.1 kHz and 100 BPM auditioned in a 48 kHz session
// at 120 BPM: prepared in the background, installed on the message thread,
// played in place of the (silent) host input, through the effect.
#include "LoopFixtures.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (LoopThroughEffect, PlaysStretchedLoopInPlaceOfTheInput)
{
    std::unique_ptr<QuillmereProcessor> p (dynamic_cast<QuillmereProcessor*> (createPluginFilter()));
    ASSERT_NE (p, nullptr);
    ProcessorProbe probe { *p };
    TestPlayHead head;
    head.bpm = 120.0;
    p->setPlayHead (&head);
    p->prepareToPlay (48000.0, 512);

    const int samples = static_cast<int> (44100.0 * 60.0 / 100.0 * 16.0);
    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer midi;
    silence.clear();
    p->processBlock (silence, midi); // the play head's tempo reaches the processor

    p->setLoopSource (clickLoop (2, samples, 44100.0, 100.0), 44100.0, "Sixteen", 100.0);
    p->loopPlaying.store (1);
    // "play" before the loop is ready: the host input (silence) is processed.
    silence.clear();
    p->processBlock (silence, midi);

    ASSERT_TRUE (runMessagesUntil ([&] { return probe.installedLoop() != nullptr; }, 60000));
    const auto loop = probe.installedLoop();
    // 16 beats at 120 BPM and 48 kHz.
    EXPECT_NEAR (loop->audio.getNumSamples(), 384000, 1);

    // Bypassed, the output is the loop times its gain, sample for sample.
    p->getBypassParameter()->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    const int start = static_cast<int> (probe.loopReadPos());
    p->processBlock (block, midi);
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ (block.getSample (0, k), loop->audio.getSample (0, start + k) * loop->gain);

    // Through the effect the silent host input is replaced by the loop.
    p->getBypassParameter()->setValueNotifyingHost (0.0f);
    float loudest = 0.0f;
    for (int round = 0; round < 100; ++round)
    {
        block.clear();
        p->processBlock (block, midi);
        loudest = std::max (loudest, block.getMagnitude (0, 512));
    }
    EXPECT_GT (loudest, 0.05f);
    bool fresh = false;
    EXPECT_GT (p->readMeters (fresh).inPeak, 0.05);

    // The host starting playback ends the audition.
    head.playing = true;
    block.clear();
    p->processBlock (block, midi);
    EXPECT_EQ (p->loopPlaying.load(), 0);
}
