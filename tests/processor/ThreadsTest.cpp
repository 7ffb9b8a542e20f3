// The audio thread and a message thread hammer the exchange at once; run
// under ThreadSanitizer this shows the cross-thread records are guarded.
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// Every call in the loop below reaches state that processBlock also uses on the audio thread. The
// test has only two expectations, fresh meters and at least 200 blocks, so a race shows up as a
// ThreadSanitizer report rather than as a failed check.
TEST (Threads, AudioAndMessageThreadsTogether)
{
    QuillmereProcessor p;
    TestPlayHead head;
    head.bpm = 100.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    // The audio thread reuses one 256-sample stereo block and an empty MIDI buffer, and runs
    // blocks as fast as it can until done is set.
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
        // (round % 4) / 3.0 cycles through 0, 1/3, 2/3 and 1, and a different parameter gets the
        // value in each round.
        set.values[round % parameterCount] = (round % 4) / 3.0;
        set.isSet[round % parameterCount] = true;
        p.pushUiValues (set);
        // A stride of 7 makes this usually touch a different parameter from the pushed set. (round
        // % 10) / 9 gives ten levels from 0 to 1.
        p.setParameterFromUi ((round * 7) % parameterCount, (round % 10) / 9.0f);
        float v = 0.0f;
        p.takeHostChange (round % parameterCount, v);
        p.setPageBypass (round % 2 == 0);
        bool fresh = false;
        p.readMeters (fresh);
        freshMeters += fresh ? 1 : 0;
        p.copyScope (left, right);
        // Every 50th round installs a loop of a new length (500 + round samples). Play is switched
        // on only on multiples of 100, so rounds with a playing loop and a stopped loop alternate.
        if (round % 50 == 0)
        {
            auto loop = std::make_shared<QuillmereProcessor::LoopPlay>();
            loop->audio = testSignal (2, 500 + round);
            p.installLoopPlay (loop);
            p.loopPlaying.store (round % 100 == 0 ? 1 : 0);
        }
        // Every 300th round saves and restores the whole state, with a UI state change in between,
        // while blocks keep running.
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
    // done is set only after the wait, and the join comes before the checks so that blocks holds
    // its final count.
    done = true;
    audio.join();

    EXPECT_GT (freshMeters, 0);
    EXPECT_GE (blocks.load(), 200);
}

// The audio thread sends numbered controller changes while the message thread
// takes and now and then discards them: what arrives is whole and in order.
TEST (Threads, ControllerEventsCrossWholeAndInOrder)
{
    QuillmereProcessor p;
    p.prepareToPlay (48000.0, 64);
    // With 20000 events, n stays below 16384 * 2, so only channels 1 and 2 carry events.
    constexpr int total = 20000;

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        auto block = testSignal (2, 64);
        juce::MidiBuffer midi;
        for (int n = 0; n < total;)
        {
            midi.clear();
            for (int k = 0; k < 8 && n < total; ++k, ++n)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + (n / 16384) % 16, n % 128, (n / 128) % 128), k);
            p.processBlock (block, midi);
        }
        done = true;
    });

    int last = -1;
    int seen = 0;
    bool ordered = true;
    std::vector<ControllerEvent> events (64);
    auto takeSome = [&] {
        const int count = p.midiControllers.take (events.data(), (int) events.size());
        for (int i = 0; i < count; ++i)
        {
            const auto& e = events[(size_t) i];
            // This inverts the encoding. The status byte's low nibble is the channel minus one.
            // For n = 300 it computes (0 * 128 + 2) * 128 + 44 = 300.
            const int n = ((e.bytes[0] & 0x0f) * 128 + e.bytes[2]) * 128 + e.bytes[1];
            // Numbers must strictly rise. Discards may leave gaps, but no event may repeat, come
            // out of order or arrive other than as a 3-byte control change (status 0xB0 to 0xBF).
            ordered = ordered && e.size == 3 && (e.bytes[0] & 0xf0) == 0xb0 && n > last;
            last = n;
            ++seen;
        }
    };
    for (int round = 0; ! done.load(); ++round)
    {
        // Discarding on every 97th round checks that dropping queued events does not tear or
        // reorder the events taken after it.
        if (round % 97 == 0)
            p.midiControllers.discard();
        takeSome();
        std::this_thread::yield();
    }
    audio.join();
    // The take after join collects whatever the audio thread queued after the loop last looked.
    takeSome();
    EXPECT_TRUE (ordered);
    EXPECT_GT (seen, 0);
}
