// Proves that the audio callback neither allocates nor takes a lock that can
// wait: the global allocator and pthread's blocking calls are replaced in this
// executable and counted while processBlock runs.
#include "ProcessorProbe.h"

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
std::atomic<int> allocations { 0 };
std::atomic<int> blockingCalls { 0 };

void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    void* p = nullptr;
    if (posix_memalign(&p, std::max(sizeof(void*), static_cast<std::size_t>(align)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

using LockFn = int (*)(pthread_mutex_t*);
using WaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);

// Looked up on first use: shared libraries take locks while they start,
// before this executable's own globals exist.
template <typename Fn>
Fn next(std::atomic<Fn>& slot, const char* name)
{
    Fn fn = slot.load(std::memory_order_relaxed);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        slot.store(fn, std::memory_order_relaxed);
    }
    return fn;
}

std::atomic<LockFn> realLock { nullptr };
std::atomic<WaitFn> realWait { nullptr };
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    if (counting)
        ++blockingCalls;
    return next(realLock, "pthread_mutex_lock")(m);
}

extern "C" int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    if (counting)
        ++blockingCalls;
    return next(realWait, "pthread_cond_wait")(c, m);
}

namespace
{
struct Counted
{
    Counted() { counting = true; }
    ~Counted() { counting = false; }
};

std::shared_ptr<QuillmereProcessor::LoopPlay> loopOf(int length)
{
    auto loop = std::make_shared<QuillmereProcessor::LoopPlay>();
    loop->audio = testSignal(2, length, 0.8f);
    loop->gain = 0.6f;
    return loop;
}
} // namespace

TEST(NoAllocation, CountersSeeWhatTheyShould)
{
    {
        Counted c;
        auto* p = new int(3);
        delete p;
    }
    EXPECT_EQ(allocations.exchange(0), 1);

    std::mutex m;
    {
        Counted c;
        m.lock();
        m.unlock();
    }
    EXPECT_EQ(blockingCalls.exchange(0), 1);
}

TEST(NoAllocation, ProcessBlockUnderEveryKindOfChange)
{
    QuillmereProcessor p;
    TestPlayHead head;
    head.bpm = 128.0;
    head.ppq = 0.0;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 512);
    p.installPreparedLoop(loopOf(3000));
    p.loopPlaying.store(1);

    auto block = testSignal(2, 512);
    juce::AudioBuffer<float> longBlock = testSignal(2, 1500);
    juce::MidiBuffer midi;
    allocations = 0;
    blockingCalls = 0;

    for (int round = 0; round < 200; ++round)
    {
        // Everything the other threads do happens between blocks, uncounted.
        parameterById(p, parameterIds[round % parameterCount])->setValueNotifyingHost((round % 7) / 6.0f);
        ParamValueSet set;
        set.values[param::drive] = (round % 5) / 4.0;
        set.isSet[param::drive] = true;
        set.values[param::eNote] = round % 7;
        set.isSet[param::eNote] = true;
        p.pushUiValues(set);
        p.setPageBypass(round % 3 == 0);
        p.getBypassParameter()->setValueNotifyingHost(round % 11 == 0 ? 1.0f : 0.0f);
        if (round % 40 == 20)
            p.installPreparedLoop(loopOf(1000 + round)); // the block frees the old one
        if (round == 100)
            head.playing = true; // ends the audition
        if (round == 150)
            p.loopPlaying.store(1);
        bool fresh = false;
        p.readMeters(fresh);

        Counted c;
        p.processBlock(round % 9 == 0 ? longBlock : block, midi);
    }

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(blockingCalls.load(), 0);
}
