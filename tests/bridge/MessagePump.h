#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of the message loop; the public loop that runs for a time
// exists only in builds that allow modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop on this thread for about `ms` milliseconds.
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
