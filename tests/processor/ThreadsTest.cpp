// The audio thread and a message thread hammer the exchange at once; run
// under ThreadSanitizer this shows the cross-thread records are guarded.
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (Threads, AudioAndMessageThreadsTogether)
{
    QuillmereProcessor p;
    TestPlayHead head;
    head.bpm = 100.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        auto block = testSignal (2, 256);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            p.processBlock (block, midi);
            ++blocks;
        }
    });

    int freshMeters = 0;
    std::vector<float> left, right;
    for (int round = 0; round < 3000; ++round)
    {
        ParamValueSet set;
        set.values[round % parameterCount] = (round % 4) / 3.0;
        set.isSet[round % parameterCount] = true;
        p.pushUiValues (set);
        p.setParameterFromUi ((round * 7) % parameterCount, (round % 10) / 9.0f);
        float v = 0.0f;
        p.takeHostChange (round % parameterCount, v);
        p.setPageBypass (round % 2 == 0);
        bool fresh = false;
        p.readMeters (fresh);
        freshMeters += fresh ? 1 : 0;
        p.copyScope (left, right);
        if (round % 50 == 0)
        {
            auto loop = std::make_shared<QuillmereProcessor::LoopPlay>();
            loop->audio = testSignal (2, 500 + round);
            p.installLoopPlay (loop);
            p.loopPlaying.store (round % 100 == 0 ? 1 : 0);
        }
        if (round % 300 == 0)
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            p.setUiState ("round " + juce::String (round));
            p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }
        if (round % 500 == 0)
            std::this_thread::yield();
    }
    // A loaded machine may run few blocks during the rounds: keep reading until
    // the audio thread has published meters. The deadline only guards a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    while ((blocks.load() < 200 || freshMeters == 0) && std::chrono::steady_clock::now() < deadline)
    {
        bool fresh = false;
        p.readMeters (fresh);
        freshMeters += fresh ? 1 : 0;
        std::this_thread::yield();
    }
    done = true;
    audio.join();

    EXPECT_GT (freshMeters, 0);
    EXPECT_GE (blocks.load(), 200);
}
