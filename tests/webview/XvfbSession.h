#pragma once

#include "HangGuard.h"
#include "TempFolder.h"

#include <functional>
#include <string>
#include <vector>

// A private X server with a window manager for end-to-end tests, on a free
// display number other than :0; twm keeps JUCE windows from dying on X
// errors. DISPLAY points at it while the session lives.
class XvfbSession
{
public:
    bool start();
    void stop();
    ~XvfbSession() { stop(); }

    const std::string& display() const { return displayName; }

    // The X server's process id while it runs (its costs are ours alone).
    int serverProcessId() const { return xvfbPid; }

private:
    // Starts Xvfb on the display number, when the number is free.
    void startServer (int number);

    int xvfbPid = 0;
    int twmPid = 0;
    std::string displayName;
    void* keeper = nullptr;
    std::string twmConfig;
};

// Runs the JUCE message loop until the condition holds or the time is up;
// returns the condition's last value. The message loop's part is in
// MessagePump.cpp; the X server's needs no JUCE.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

// Runs the JUCE message loop for a while.
void pumpFor (int ms);

// True while the process exists (and is not a zombie).
bool processIsAlive (int pid);

// Web view helpers that are children of this process, zombies included, each
// as "pid (name) state".
std::vector<std::string> helperChildren();

// Live child processes of parent whose name begins with namePrefix.
std::vector<int> childProcesses (int parent, const std::string& namePrefix);
