// Proves that the audio callback neither allocates, frees nor takes a lock
// that can wait: the heap counter replaces the global allocator, and
// pthread's blocking calls are replaced in this executable; all are counted
// while processBlock runs.
#include "ProcessorProbe.h"
#include "HeapCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <pthread.h>

namespace
{
thread_local bool counting = false;
std::atomic<int> blockingCalls { 0 };

using LockFn = int (*) (pthread_mutex_t*);
using WaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);

// Looked up on first use: shared libraries take locks while they start,
// before this executable's own globals exist.
template <typename Fn>
Fn next (std::atomic<Fn>& slot, const char* name)
{
    Fn fn = slot.load (std::memory_order_relaxed);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        slot.store (fn, std::memory_order_relaxed);
    }
    return fn;
}

std::atomic<LockFn> realLock { nullptr };
std::atomic<WaitFn> realWait { nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (counting)
        ++blockingCalls;
    return next (realLock, "pthread_mutex_lock") (m);
}

extern "C" int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    if (counting)
        ++blockingCalls;
    return next (realWait, "pthread_cond_wait") (c, m);
}

namespace
{
// Counts the heap allocations and blocking calls of this thread while alive.
struct Counted
{
    Counted() { counting = true; }
    ~Counted() { counting = false; }
    HeapCountScope heap;
};

std::shared_ptr<QuillmereProcessor::LoopPlay> loopOf (int length)
{
    auto loop = std::make_shared<QuillmereProcessor::LoopPlay>();
    loop->audio = testSignal (2, length, 0.8f);
    loop->gain = 0.6f;
    return loop;
}
} // namespace

TEST (NoAllocation, CountersSeeWhatTheyShould)
{
    long allocations = 0, frees = 0;
    {
        Counted c;
        int* volatile p = new int (3); // volatile: the pair may not be elided
        delete p;
        allocations = c.heap.allocations();
        frees = c.heap.frees();
    }
    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (frees, 1);

    std::mutex m;
    {
        Counted c;
        m.lock();
        m.unlock();
    }
    EXPECT_EQ (blockingCalls.exchange (0), 1);
}

TEST (NoAllocation, ProcessBlockUnderEveryKindOfChange)
{
    QuillmereProcessor p;
    TestPlayHead head;
    head.bpm = 128.0;
    head.ppq = 0.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);
    p.installLoopPlay (loopOf (3000));
    p.loopPlaying.store (1);

    auto block = testSignal (2, 512);
    juce::AudioBuffer<float> longBlock = testSignal (2, 1500);
    juce::MidiBuffer midi;
    long allocations = 0, frees = 0;
    blockingCalls = 0;

    for (int round = 0; round < 200; ++round)
    {
        // Everything the other threads do happens between blocks, uncounted.
        parameterById (p, parameterIds[round % parameterCount])->setValueNotifyingHost ((round % 7) / 6.0f);
        ParamValueSet set;
        set.values[param::drive] = (round % 5) / 4.0;
        set.isSet[param::drive] = true;
        set.values[param::eNote] = round % 7;
        set.isSet[param::eNote] = true;
        p.pushUiValues (set);
        p.setPageBypass (round % 3 == 0);
        p.getBypassParameter()->setValueNotifyingHost (round % 11 == 0 ? 1.0f : 0.0f);
        if (round % 40 == 20)
            p.installLoopPlay (loopOf (1000 + round));
        if (round == 100)
            head.playing = true; // ends the audition
        if (round == 150)
            p.loopPlaying.store (1);
        bool fresh = false;
        p.readMeters (fresh);
        // Controller changes for the page, and messages it passes over; the
        // ring fills up and is drained now and then.
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + round % 16, round % 128, 64), 0);
        midi.addEvent (juce::MidiMessage::programChange (1, round % 128), 5);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 9);
        if (round % 70 == 0)
            p.midiControllers.discard();

        Counted c;
        p.processBlock (round % 9 == 0 ? longBlock : block, midi);
        allocations += c.heap.allocations();
        frees += c.heap.frees();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_EQ (blockingCalls.load(), 0);
}

// The message thread replaces the loop while a block on the audio thread
// holds it: the block's reference is then the old loop's last but one, and
// the loop must be freed by the message thread, not when the block ends.
TEST (NoAllocation, AReplacedLoopIsNeverFreedOnTheAudioThread)
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    constexpr int blockSize = 8192; // long blocks: the audio thread holds the loop nearly all the time
    p.prepareToPlay (48000.0, blockSize);
    p.installLoopPlay (loopOf (3000));
    p.loopPlaying.store (1);

    std::atomic<bool> done { false };
    std::atomic<long> audioFrees { 0 };
    std::atomic<long> audioAllocations { 0 };
    std::thread audio ([&] {
        auto block = testSignal (2, blockSize);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            Counted c;
            p.processBlock (block, midi);
            audioFrees += c.heap.frees();
            audioAllocations += c.heap.allocations();
        }
    });

    for (int round = 0; round < 100; ++round)
    {
        // Waits until a block holds the installed loop (the count is the
        // processor's reference, the one taken here and the block's).
        for (bool held = false; ! held; std::this_thread::yield())
            held = probe.installedLoop().use_count() >= 3;
        p.installLoopPlay (loopOf (3000 + round));
    }
    done = true;
    audio.join();

    EXPECT_EQ (audioFrees.load(), 0);
    EXPECT_EQ (audioAllocations.load(), 0);
}
