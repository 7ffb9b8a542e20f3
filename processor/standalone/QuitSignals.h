#pragma once

#include <csignal>
#include <functional>

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) reach the
// message thread as a call, so the program can end as its close button ends
// it. The handler only writes the signal's number to a pipe whose reading end
// the message loop watches: nothing else is safe inside a signal handler.
// One at a time; made and destroyed on the message thread.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void (int signal)> onSignal);
    ~QuitSignals();

    // False when the pipe or a handler could not be set up.
    bool isWatching() const { return watching; }

    static constexpr int signals[] = { SIGTERM, SIGINT, SIGHUP };

private:
    void readPending();

    std::function<void (int)> onSignal;
    int readEnd = -1;
    bool watching = false;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};
