#pragma once

// Reaps child processes this library started, on a thread of its own, so that
// no child is ever left a zombie of the host: not when the host shuts JUCE
// down and starts it again, not when it never runs a message loop at all.
// The reaper holds nothing of JUCE's and lives as long as the library.
namespace childReaper
{
// Takes over a child that was told to go. One still running after
// killAfterMs is ended with SIGKILL; 0 waits for it however long it runs.
void add (int pid, int killAfterMs);

// Children handed over and not yet reaped.
int pending();

// Blocks the calling thread (never the message thread) until every child
// handed over has been reaped, or for at most maxWaitMs; true when none is left.
bool waitUntilNoneLeft (int maxWaitMs);

// Takes over the children that JUCE's Linux windowing started and left: it
// asks gsettings and dconf for the display scale and the theme, waits 200 ms,
// and never waits for one that took longer, which then stays a zombie for the
// process's life. Found by name among this process's children, running or
// ended; one still running after killAfterMs is ended. Returns how many.
int adoptLeftByJuce (int killAfterMs);
}
