// The preparation thread: one job at a time, the newest request wins, and the
// destructor stops whatever runs. No test waits on a clock: a job that never
// stops would hang the test, which CTest's time-out reports.
#include "audition/LoopPrepareWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A job records here what it saw; read once the worker is idle or gone.
struct Journal
{
    std::mutex mutex;
    std::vector<std::string> events;

    void add (std::string e)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (std::move (e));
    }
    std::vector<std::string> read()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }
};

void waitUntilIdle (const LoopPrepareWorker& worker)
{
    while (worker.busy())
        std::this_thread::yield();
}

void spinUntil (const std::function<bool()>& done)
{
    while (! done())
        std::this_thread::yield();
}
} // namespace

TEST (LoopPrepareWorker, NewerRequestsReplaceWaitingOnesAndCancelTheRunningOne)
{
    Journal journal;
    std::promise<void> started, release;
    auto released = release.get_future().share();
    LoopPrepareWorker worker;

    // A holds the thread until the test lets it go, then reports whether it
    // had been told it is out of date.
    worker.submit ([&] (const std::function<bool()>& cancelled) {
        started.set_value();
        released.wait();
        journal.add (cancelled() ? "A cancelled" : "A current");
    });
    started.get_future().wait();
    for (const char* name : { "B", "C", "D" })
        worker.submit ([&journal, name] (const std::function<bool()>& cancelled) {
            journal.add (std::string (name) + (cancelled() ? " cancelled" : " current"));
        });
    release.set_value();
    waitUntilIdle (worker);

    EXPECT_EQ (journal.read(), (std::vector<std::string> { "A cancelled", "D current" }));
}

// A host tempo ramp asks for a preparation on every editor tick; jobs never
// overlap and the last request always runs to its end.
TEST (LoopPrepareWorker, ARampOfRequestsRunsOneAtATimeAndEndsWithTheLast)
{
    std::atomic<int> active { 0 }, mostActive { 0 }, finished { -1 };
    LoopPrepareWorker worker;

    for (int request = 0; request < 300; ++request)
    {
        worker.submit ([&, request] (const std::function<bool()>& cancelled) {
            const int now = ++active;
            int seen = mostActive.load();
            while (now > seen && ! mostActive.compare_exchange_weak (seen, now))
            {
            }
            // Some work in steps, stopping early once out of date.
            volatile double sink = 0.0;
            for (int step = 0; step < 200 && ! cancelled(); ++step)
                for (int k = 0; k < 2000; ++k)
                    sink = sink + k;
            if (! cancelled())
                finished.store (request);
            --active;
        });
        if (request % 10 == 0)
            std::this_thread::yield();
    }
    waitUntilIdle (worker);

    EXPECT_EQ (mostActive.load(), 1);
    EXPECT_EQ (finished.load(), 299);
}

TEST (LoopPrepareWorker, DestroyingStopsTheRunningJob)
{
    std::promise<void> started;
    std::atomic<bool> sawCancel { false };
    {
        LoopPrepareWorker worker;
        // Stands for a long stretch: it only ends once it is told to stop.
        worker.submit ([&] (const std::function<bool()>& cancelled) {
            started.set_value();
            spinUntil (cancelled);
            sawCancel = true;
        });
        started.get_future().wait();
    } // joins here
    EXPECT_TRUE (sawCancel.load());
}

TEST (LoopPrepareWorker, DestroyingDropsTheWaitingJobUnrun)
{
    std::promise<void> started, release;
    auto released = release.get_future().share();
    auto capture = std::make_shared<int> (0);
    std::weak_ptr<int> captureWatch = capture;
    std::atomic<bool> waitingRan { false };

    auto worker = std::make_unique<LoopPrepareWorker>();
    worker->submit ([&] (const std::function<bool()>&) {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    worker->submit ([&waitingRan, keep = std::move (capture)] (const std::function<bool()>&) { waitingRan = true; });

    std::thread closer ([&] { worker.reset(); });
    // The waiting job and what it holds go before the running one ends.
    spinUntil ([&] { return captureWatch.expired(); });
    release.set_value();
    closer.join();
    EXPECT_FALSE (waitingRan.load());
}

TEST (LoopPrepareWorker, AJobOnItsOwnIsNeverCancelledAndAFailingJobLeavesTheThreadWorking)
{
    Journal journal;
    LoopPrepareWorker worker;
    worker.submit ([&] (const std::function<bool()>& cancelled) {
        journal.add (cancelled() ? "first cancelled" : "first current");
        throw std::bad_alloc();
    });
    waitUntilIdle (worker);
    worker.submit ([&] (const std::function<bool()>& cancelled) {
        journal.add (cancelled() ? "second cancelled" : "second current");
    });
    waitUntilIdle (worker);
    EXPECT_EQ (journal.read(), (std::vector<std::string> { "first current", "second current" }));
}

// A loop that fades to silence would otherwise run the stretcher through
// denormal numbers, several times slower.
TEST (LoopPrepareWorker, DenormalsAreFlushedOnTheWorkerThread)
{
    std::atomic<bool> flushed { false };
    LoopPrepareWorker worker;
    worker.submit ([&] (const std::function<bool()>&) {
        volatile float tiny = std::numeric_limits<float>::min(); // smallest normal
        volatile float half = 0.5f;
        const float product = tiny * half; // denormal unless flushed
        flushed = product == 0.0f;
    });
    waitUntilIdle (worker);
    EXPECT_TRUE (flushed.load());
}
