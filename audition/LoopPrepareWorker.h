#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// The one background thread of a processor that prepares audition loops, one
// at a time. Only the newest request matters: a request replaces one still
// waiting, and the job running is told through `cancelled` that it is out of
// date. The destructor cancels the job running, drops the one waiting and
// joins the thread, so no job outlives the processor.
class LoopPrepareWorker
{
public:
    // Runs on the worker thread; polls `cancelled` between steps of its work
    // and returns soon after it answers true.
    using Job = std::function<void (const std::function<bool()>& cancelled)>;

    LoopPrepareWorker() = default;
    ~LoopPrepareWorker();

    // Any thread. The thread starts with the first job; false when it cannot
    // be started (the job is dropped).
    bool submit (Job job);

    // Whether a job is running or waiting.
    bool busy() const;

    LoopPrepareWorker (const LoopPrepareWorker&) = delete;
    LoopPrepareWorker& operator= (const LoopPrepareWorker&) = delete;

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    Job waiting;           // under mutex
    bool running = false;  // under mutex
    bool stopping = false; // under mutex
    std::thread thread;    // started and joined under the owner's calls

    // Read by the running job's cancel check without the mutex.
    std::atomic<std::uint64_t> newestTicket { 0 };
    std::atomic<bool> closing { false };
};
