#include "XvfbSession.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace juce
{
// The Linux message loop's own step, so tests can run it without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Posts an empty message every `everyMs` until it goes, so that a message
// loop blocked until the next message looks at its clock and its condition.
// A loop that instead slept a millisecond between looks cost the benchmarks'
// editor thread about 3 % of a core, counted in every figure.
class LoopWaker
{
public:
    explicit LoopWaker (int everyMs)
        : thread ([this, everyMs] {
              std::unique_lock<std::mutex> lock (mutex);
              while (! woken.wait_for (lock, std::chrono::milliseconds (everyMs), [this] { return stopping; }))
                  juce::MessageManager::callAsync ([] {});
          })
    {
    }

    ~LoopWaker()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        woken.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool stopping = false;
    std::thread thread;
};

bool pumpWaking (const std::function<bool()>& condition, int timeoutMs, int lookEveryMs)
{
    const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (timeoutMs);
    LoopWaker waker (std::max (1, std::min (timeoutMs, lookEveryMs)));

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= until)
            return condition();

        juce::dispatchNextMessageOnSystemQueue (false);
    }

    return true;
}
} // namespace

// A condition may change without a message (a process ends, another thread
// sets a flag): it is looked at every few milliseconds as well.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return pumpWaking (condition, timeoutMs, 5);
}

void pumpFor (int ms)
{
    pumpWaking ([] { return false; }, ms, 50);
}
