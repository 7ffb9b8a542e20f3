/*
 * Carries SIGTERM, SIGINT and SIGHUP from a signal handler to the message thread through a
 * non-blocking pipe. The handler writes one byte per signal to the pipe's writing end. JUCE's
 * Linux event loop calls readPending when the reading end is readable, and readPending hands each
 * byte to the callback. The writing end and the saved old handlers are file-level statics, so a
 * second instance made while one is live sets nothing up. The destructor restores the old handlers
 * before it closes the pipe.
 */
#include "processor/standalone/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace
{
volatile sig_atomic_t writeEnd = -1;
struct sigaction previous[std::size (QuitSignals::signals)];

void onSignal (int signal)
{
    // write may change errno, and the interrupted code may be in the middle of reading it, so it
    // is put back afterwards.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char> (signal);
    // A full pipe already holds a signal the loop has yet to read.
    [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void (int)> callback) : onSignal (std::move (callback))
{
    int ends[2] {};
    // When this fails, or another instance holds the pipe, readEnd stays -1 and watching stays
    // false, and the destructor then does nothing.
    if (writeEnd >= 0 || ::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { readPending(); });

    struct sigaction action
    {};
    action.sa_handler = ::onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    watching = true;
    for (size_t i = 0; i < std::size (signals); ++i)
        watching = ::sigaction (signals[i], &action, &previous[i]) == 0 && watching;
}

QuitSignals::~QuitSignals()
{
    if (readEnd < 0)
        return;

    // The old handlers go back first, so a signal that arrives late cannot write to a descriptor
    // that has been closed or reused.
    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &previous[i], nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (writeEnd);
    ::close (readEnd);
    // Resetting it lets a later instance set the pipe up again.
    writeEnd = -1;
}

void QuitSignals::readPending()
{
    unsigned char received[16];
    for (;;)
    {
        // The pipe is non-blocking, so the loop drains every queued byte and stops when read
        // returns -1 on an empty pipe or 0; EINTR retries.
        const auto n = ::read (readEnd, received, sizeof received);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal != nullptr)
                onSignal (received[i]);
    }
}
