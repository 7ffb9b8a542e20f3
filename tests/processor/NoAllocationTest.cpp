// Proves that the audio callback neither allocates nor takes a lock that can
// wait: the heap counter replaces the global allocator, and pthread's blocking
// calls are replaced in this executable; both are counted while processBlock runs.
#include "ProcessorProbe.h"
#include "HeapCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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
    long allocations = 0;
    {
        Counted c;
        int* volatile p = new int (3); // volatile: the pair may not be elided
        delete p;
        allocations = c.heap.allocations();
    }
    EXPECT_EQ (allocations, 1);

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
    p.installPreparedLoop (loopOf (3000));
    p.loopPlaying.store (1);

    auto block = testSignal (2, 512);
    juce::AudioBuffer<float> longBlock = testSignal (2, 1500);
    juce::MidiBuffer midi;
    long allocations = 0;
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
            p.installPreparedLoop (loopOf (1000 + round)); // the block frees the old one
        if (round == 100)
            head.playing = true; // ends the audition
        if (round == 150)
            p.loopPlaying.store (1);
        bool fresh = false;
        p.readMeters (fresh);

        Counted c;
        p.processBlock (round % 9 == 0 ? longBlock : block, midi);
        allocations += c.heap.allocations();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (blockingCalls.load(), 0);
}
