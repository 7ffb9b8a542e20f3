#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// Shared between the processor and its preparation threads, and outliving
// both: the processor cancels through it and waits until no job runs.
struct LoopJobTracker
{
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::atomic<bool> cancelled { false };
    std::atomic<int> newestGeneration { 0 };

    void jobStarted()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
    }

    void jobEnded()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        idle.notify_all();
    }

    // A job stops early once the processor is going or a newer one started.
    bool outdated(int generation) const
    {
        return cancelled.load() || generation != newestGeneration.load();
    }

    void cancelAndWait()
    {
        cancelled.store(true);
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return running == 0; });
    }
};
