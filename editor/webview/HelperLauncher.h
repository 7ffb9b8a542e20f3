#pragma once

// Starts the quillmere-webview helper, and asks it for WebKitGTK's version, on
// a thread of its own: the message thread never waits for a process to start.
// A helper is started only once every helper before it has ended, so two never
// write the WebKit data folder at the same time. Plain C++ (no JUCE): the
// launcher lives as long as the library, like the child reaper.

#include <memory>
#include <mutex>
#include <string>

namespace helperLauncher
{
// One start of the helper, shared by the connection that asked for it and
// the launcher that carries it out.
struct Launch
{
    std::mutex mutex;
    int pid = 0;            // set once started
    int error = 0;          // errno of a start that failed
    bool abandoned = false; // the connection let go first; the launcher hands
                            // a helper it starts after that to the reaper
};

// Starts the helper with its end of the socket as fd 3 and the data folder,
// once every earlier helper has been reaped. Takes over childSocket.
void start (std::shared_ptr<Launch> launch, const std::string& helperPath, const std::string& dataFolder, int childSocket);

// Lets go of a start: a helper already running is handed to the reaper, one
// not yet started never starts.
void abandon (Launch& launch, int killAfterMs);

// Asks the helper binary for WebKitGTK's version in the background, unless it
// is known or being asked already. A failed answer is asked again next time:
// a helper missing now may be installed later.
void queryRuntimeVersion (const std::string& helperPath);

enum class RuntimeAnswer
{
    notAsked,
    asking,
    known,
    failed
};

// The version once known; failureCode holds an errno or the helper's exit
// status when the answer failed.
RuntimeAnswer runtimeVersion (std::string& version, int& failureCode);
} // namespace helperLauncher
