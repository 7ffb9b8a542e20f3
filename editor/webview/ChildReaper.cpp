/*
 * Keeps a process-wide list of child pids, each with a kill deadline, watched by one thread
 * started on the first add. That thread polls every pid with a non-blocking waitpid every 50 ms,
 * drops reaped ones, wakes waitUntilNoneLeft through `gone`, and sends SIGKILL once a deadline
 * passes; with an empty list it sleeps until add wakes it. When the library unloads, the thread is
 * stopped and the remaining children share one 3-second grace before being killed and waited for.
 * adoptLeftByJuce finds this process's gsettings and dconf children in /proc and hands them to the
 * same list.
 */
#include "ChildReaper.h"
#include "FieldLog.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int exitGraceMs = 3000;

class Reaper
{
public:
    ~Reaper()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            // Set under the lock so the predicates in run and waitUntilNoneLeft see it when woken.
            stopping = true;
        }
        wake.notify_all();
        gone.notify_all();

        // After the join, children is touched only by this thread, so the loop below runs
        // unlocked.
        if (thread.joinable())
            thread.join();

        // The library is going and nobody will be left to reap: children get
        // a moment to finish on their own (a helper writes WebKit's data
        // out), then whatever still runs is ended.
        const auto until = Clock::now() + std::chrono::milliseconds (exitGraceMs);

        // The deadline is computed once for all children, so the total wait before the kills stays
        // near exitGraceMs.
        for (auto& child : children)
        {
            // waitpid gives 0 while the child runs; a reaped pid, or one no longer ours (-1),
            // leaves the loop.
            while (::waitpid (child.pid, nullptr, WNOHANG) == 0)
            {
                if (Clock::now() >= until)
                {
                    ::kill (child.pid, SIGKILL);
                    ::waitpid (child.pid, nullptr, 0);
                    break;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }
    }

    void add (int pid, int killAfterMs)
    {
        std::lock_guard<std::mutex> lock (mutex);
        // killAfterMs of 0 or less sets the deadline to the far future, so such a child is waited
        // for and never killed; 2000 gives a deadline 2 s from now.
        const auto deadline = killAfterMs > 0 ? Clock::now() + std::chrono::milliseconds (killAfterMs) : Clock::time_point::max();
        children.push_back ({ pid, deadline });

        if (! thread.joinable())
            thread = std::thread ([this] { run(); });

        wake.notify_all();
    }

    int pending()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return int (children.size());
    }

    bool waitUntilNoneLeft (int maxWaitMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // True only when the list is empty; a stop or a timeout with children left gives false.
        return gone.wait_for (lock, std::chrono::milliseconds (maxWaitMs), [this] { return children.empty() || stopping; })
               && children.empty();
    }

private:
    static void logExit (int pid, int status)
    {
        if (WIFEXITED (status))
            fieldLog ("child " + std::to_string (pid) + " exited with " + std::to_string (WEXITSTATUS (status)));
        else if (WIFSIGNALED (status))
            fieldLog ("child " + std::to_string (pid) + " ended by signal " + std::to_string (WTERMSIG (status)));
    }

    struct Child
    {
        int pid;
        Clock::time_point killAt;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! stopping)
        {
            const auto now = Clock::now();

            for (auto it = children.begin(); it != children.end();)
            {
                int status = 0;
                const int got = ::waitpid (it->pid, &status, WNOHANG);

                // Reaped, or not a child of ours (someone else reaped it).
                if (got == it->pid || got < 0)
                {
                    // A pid that was not ours is dropped without a log line.
                    if (got == it->pid)
                        logExit (it->pid, status);
                    it = children.erase (it);
                    gone.notify_all();
                    continue;
                }

                // Once past the deadline, SIGKILL is sent on every pass until a later waitpid
                // reaps the child.
                if (now >= it->killAt)
                    ::kill (it->pid, SIGKILL);

                ++it;
            }

            // An empty list blocks until add or the destructor; otherwise the thread polls again
            // after 50 ms.
            if (children.empty())
                wake.wait (lock, [this] { return stopping || ! children.empty(); });
            else
                wake.wait_for (lock, std::chrono::milliseconds (50));
        }
    }

    std::mutex mutex;
    std::condition_variable wake, gone;
    std::vector<Child> children;
    std::thread thread;
    bool stopping = false;
};

Reaper& reaper()
{
    // A plain static of this library: it outlives every JUCE lifetime and is
    // destroyed only when the library is unloaded or the process ends.
    static Reaper instance;
    return instance;
}
} // namespace

void childReaper::add (int pid, int killAfterMs)
{
    // A pid of 0 or less would address process groups in waitpid and kill, so it is ignored.
    if (pid > 0)
        reaper().add (pid, killAfterMs);
}

int childReaper::pending()
{
    return reaper().pending();
}

bool childReaper::waitUntilNoneLeft (int maxWaitMs)
{
    return reaper().waitUntilNoneLeft (maxWaitMs);
}

int childReaper::adoptLeftByJuce (int killAfterMs)
{
    const auto self = ::getpid();
    int adopted = 0;
    DIR* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return 0;

    while (auto* entry = ::readdir (proc))
    {
        char* end = nullptr;
        const long pid = std::strtol (entry->d_name, &end, 10);
        // Only entries whose names are wholly digits are processes.
        if (pid <= 0 || *end != '\0')
            continue;

        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        std::string stat;
        std::getline (std::ifstream ("/proc/" + std::string (entry->d_name) + "/stat"), stat);
        const auto open = stat.find ('('), close = stat.rfind (')');
        // For "123 (dconf) S 456 ...", close+3 is the blank before 456, which strtol skips to read
        // the parent id; the size check keeps that offset inside the string.
        if (open == std::string::npos || close == std::string::npos || close < open || stat.size() <= close + 3)
            continue;
        const auto name = stat.substr (open + 1, close - open - 1);
        const long parent = std::strtol (stat.c_str() + close + 3, nullptr, 10);
        // /proc lists a zombie as well as a running child, so children already ended are adopted
        // and reaped too.
        if (parent == self && (name == "gsettings" || name == "dconf"))
        {
            add (int (pid), killAfterMs);
            ++adopted;
        }
    }
    ::closedir (proc);
    return adopted;
}
