#include "audition/LoopPrepareWorker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <system_error>

LoopPrepareWorker::~LoopPrepareWorker()
{
    closing.store (true);
    Job dropped;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        dropped = std::move (waiting);
        waiting = nullptr;
    }
    wake.notify_all();
    // What the dropped request holds is freed now, not after the running job.
    dropped = nullptr;
    if (thread.joinable())
        thread.join();
}

bool LoopPrepareWorker::submit (Job job)
{
    Job replaced;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (stopping)
            return false;
        if (! thread.joinable())
        {
            try
            {
                thread = std::thread ([this] { run(); });
            }
            catch (const std::system_error&)
            {
                return false;
            }
        }
        newestTicket.fetch_add (1);
        replaced = std::move (waiting);
        waiting = std::move (job);
    }
    wake.notify_one();
    // What the replaced job captured (a whole loop, perhaps) goes here,
    // outside the lock.
    return true;
}

bool LoopPrepareWorker::busy() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return running || waiting != nullptr;
}

void LoopPrepareWorker::run()
{
    // A loop that decays to silence runs into denormals in the resampler and
    // the stretcher; flushing them keeps the job at its usual speed.
    const juce::ScopedNoDenormals noDenormals;

    for (;;)
    {
        Job job;
        std::uint64_t ticket = 0;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return stopping || waiting != nullptr; });
            if (stopping)
                return;
            job = std::move (waiting);
            waiting = nullptr;
            ticket = newestTicket.load();
            running = true;
        }

        const std::function<bool()> cancelled = [this, ticket] {
            return closing.load (std::memory_order_relaxed)
                   || newestTicket.load (std::memory_order_relaxed) != ticket;
        };
        // Nothing may escape this thread: a job that fails (an allocation
        // refused) is lost, and the next one runs.
        try
        {
            job (cancelled);
        }
        catch (...)
        {
        }
        job = nullptr;

        const std::lock_guard<std::mutex> lock (mutex);
        running = false;
    }
}
