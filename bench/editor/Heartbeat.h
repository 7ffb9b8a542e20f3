#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A thread that asks the message thread for a beat about every millisecond
// (a new one once the last has run): how late a beat runs is how long the
// message thread was held by whatever ran before it.
class Heartbeat
{
public:
    Heartbeat()
    {
        thread = std::thread ([this] {
            while (running)
            {
                if (! state->inFlight.exchange (true))
                {
                    const double posted = juce::Time::getMillisecondCounterHiRes();
                    juce::MessageManager::callAsync ([s = state, posted] {
                        s->lateness.push_back (juce::Time::getMillisecondCounterHiRes() - posted);
                        s->inFlight = false;
                    });
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~Heartbeat()
    {
        running = false;
        thread.join();
    }

    // Message thread: forget the beats so far.
    void reset() { state->lateness.clear(); }

    // Message thread: the latest beat seen so far, and a percentile, in ms.
    double longestMs() const { return state->lateness.empty() ? 0.0 : *std::max_element (state->lateness.begin(), state->lateness.end()); }

    double percentileMs (double p) const
    {
        auto sorted = state->lateness;
        if (sorted.empty())
            return 0.0;
        std::sort (sorted.begin(), sorted.end());
        return sorted[std::min (sorted.size() - 1, std::size_t (p / 100.0 * double (sorted.size())))];
    }

    std::size_t beats() const { return state->lateness.size(); }

private:
    struct State
    {
        std::atomic<bool> inFlight { false };
        std::vector<double> lateness;
    };

    std::shared_ptr<State> state = std::make_shared<State>();
    std::atomic<bool> running { true };
    std::thread thread;
};
