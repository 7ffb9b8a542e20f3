/*
 * Runs each helper start and each version query as a job on one worker thread that starts with the
 * first post, so jobs run one at a time in the order they were posted. A start waits for the child
 * reaper to report no earlier helper, then spawns under the Launch's mutex unless the connection
 * has abandoned it, and closes this process's copy of the child's socket end in every case. A
 * version query runs the binary with --version, reads its output within versionQueryMs, and stores
 * the answer under versionMutex, where runtimeVersion reads it. Jobs still queued when the
 * launcher is destroyed are called with dropped set to true.
 */
#include "HelperLauncher.h"

#include "ChildReaper.h"
#include "FieldLog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

// Passed to posix_spawn so both kinds of child get this process's environment.
extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

// An earlier helper still writing its data out is waited for at most this long;
// the reaper ends one that takes longer.
constexpr int earlierHelperWaitMs = 20000;

// Loading WebKit's libraries takes a moment; a version query that takes far
// longer is ended.
constexpr int versionQueryMs = 3000;

class Launcher
{
public:
    // A job already running is finished before join returns; run stops taking jobs once stopping
    // is set, so every job left in the queue is dropped below.
    ~Launcher()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();

        if (thread.joinable())
            thread.join();

        // Starts never carried out give their sockets back.
        for (auto& job : jobs)
            job (true);
    }

    // A job is called with true when it is dropped unrun.
    void post (std::function<void (bool dropped)> job)
    {
        std::lock_guard<std::mutex> lock (mutex);

        // Once stopping is set, the job is dropped at once on the caller's thread, while mutex is
        // held.
        if (stopping)
        {
            job (true);
            return;
        }

        jobs.push_back (std::move (job));

        // Checked under mutex, so only the first post creates the thread.
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });

        wake.notify_all();
    }

    std::mutex versionMutex;
    helperLauncher::RuntimeAnswer versionAnswer = helperLauncher::RuntimeAnswer::notAsked;
    std::string version;
    int versionFailure = 0;

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            wake.wait (lock, [this] { return stopping || ! jobs.empty(); });

            // stopping is checked before the queue, so queued jobs are left for the destructor to
            // drop.
            if (stopping)
                return;

            auto job = std::move (jobs.front());
            jobs.pop_front();
            // The job runs unlocked: a start can wait up to earlierHelperWaitMs for the reaper,
            // and post must not wait behind it.
            lock.unlock();
            job (false);
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void (bool)>> jobs;
    std::thread thread;
    bool stopping = false;
};

Launcher& launcher()
{
    // A plain static of this library, like the reaper: it outlives every JUCE lifetime.
    static Launcher instance;
    return instance;
}

// Returns posix_spawn's error, 0 on success; pid is the child's on success and 0 otherwise.
int spawnHelper (const std::string& path, const std::string& dataFolder, int childSocket, int& pid)
{
    // The child sees its end as fd 3; dup2 clears close-on-exec on the copy.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, childSocket, 3);

    // Nothing else of the host's may reach the helper or the web processes it
    // starts: they would keep the host's own pipes and sockets open.
    posix_spawn_file_actions_addclosefrom_np (&actions, 4);

    // argv needs non-const pointers, so the "3" lives in a local string that outlives the spawn.
    std::string fdArg = "3";
    std::vector<char*> argv { const_cast<char*> (path.c_str()), const_cast<char*> ("--fd"), fdArg.data(),
                              const_cast<char*> ("--data"), const_cast<char*> (dataFolder.c_str()), nullptr };

    pid_t child = 0;
    const int error = ::posix_spawn (&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    pid = error == 0 ? int (child) : 0;
    return error;
}

void askVersion (const std::string& path)
{
    std::string text;
    int failure = 0;
    int out[2];

    // A binary that is missing or not executable is reported as ENOENT without spawning anything.
    if (::access (path.c_str(), X_OK) != 0)
        failure = ENOENT;
    else if (::pipe2 (out, O_CLOEXEC) != 0)
        failure = errno;
    else
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The child's stdout becomes the pipe's write end; the dup2 copy has no close-on-exec,
        // unlike the pipe2 ends.
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);
        std::vector<char*> argv { const_cast<char*> (path.c_str()), const_cast<char*> ("--version"), nullptr };
        pid_t child = 0;
        const int spawnError = ::posix_spawn (&child, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (out[1]);

        if (spawnError != 0)
        {
            ::close (out[0]);
            failure = spawnError;
        }
        else
        {
            // One deadline covers reading and waiting for exit: if reading took 2500 ms, the child
            // has 500 ms left to exit before SIGKILL.
            const auto until = Clock::now() + std::chrono::milliseconds (versionQueryMs);
            char chunk[64];

            for (;;)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()).count();
                pollfd p { out[0], POLLIN, 0 };

                // The time left is worked out again each round; a poll timeout or error ends
                // reading.
                if (left <= 0 || ::poll (&p, 1, int (left)) <= 0)
                    break;

                const auto got = ::read (out[0], chunk, sizeof chunk);

                // Once 64 or more bytes are held, further output is read and thrown away, so the
                // child never blocks on a full pipe; EINTR just reads again.
                if (got > 0 && text.size() < 64)
                    text.append (chunk, std::size_t (got));
                else if (got == 0 || (got < 0 && errno != EINTR))
                    break;
            }

            ::close (out[0]);
            int status = 0;

            // Polls every 5 ms; at the deadline the child is killed and then reaped with a
            // blocking wait.
            while (::waitpid (child, &status, WNOHANG) == 0)
            {
                if (Clock::now() >= until)
                {
                    ::kill (child, SIGKILL);
                    ::waitpid (child, &status, 0);
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            // Trailing newlines, carriage returns and spaces are trimmed; "2.44.1\n" becomes
            // "2.44.1", which passes the digits-and-dots check below.
            while (! text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
                text.pop_back();

            const bool plain = ! text.empty() && text.find_first_not_of ("0123456789.") == std::string::npos;

            // Failure is the exit status when nonzero, 1 when it exited 0 with unusable output,
            // and 128 plus the signal when killed, so a SIGKILL at the deadline gives 137.
            if (! (WIFEXITED (status) && WEXITSTATUS (status) == 0 && plain))
                failure = WIFEXITED (status) ? (WEXITSTATUS (status) != 0 ? WEXITSTATUS (status) : 1) : 128 + WTERMSIG (status);
        }
    }

    auto& l = launcher();
    std::lock_guard<std::mutex> lock (l.versionMutex);

    if (failure == 0)
    {
        l.version = text;
        l.versionAnswer = helperLauncher::RuntimeAnswer::known;
    }
    else
    {
        l.versionFailure = failure;
        l.versionAnswer = helperLauncher::RuntimeAnswer::failed;
    }
}
} // namespace

namespace helperLauncher
{
// The lambda holds launch, so the Launch outlives the connection while the job waits.
void start (std::shared_ptr<Launch> launch, const std::string& helperPath, const std::string& dataFolder, int childSocket)
{
    launcher().post ([launch, helperPath, dataFolder, childSocket] (bool dropped) {
        if (! dropped)
        {
            // After earlierHelperWaitMs without all earlier helpers gone, the start is logged and
            // carried out anyway.
            if (! childReaper::waitUntilNoneLeft (earlierHelperWaitMs))
                fieldLog (std::string ("an earlier web view helper is still running; starting the next one anyway"));

            // Spawning under launch->mutex means abandon runs either before, so nothing starts, or
            // after, when it finds the pid and hands it to the reaper.
            std::lock_guard<std::mutex> lock (launch->mutex);

            if (! launch->abandoned)
            {
                int pid = 0;
                launch->error = spawnHelper (helperPath, dataFolder, childSocket, pid);
                launch->pid = pid;
            }
        }

        // The helper holds its own copy now; without one, closing this end
        // tells the connection that nobody is there.
        ::close (childSocket);
    });
}

void abandon (Launch& launch, int killAfterMs)
{
    std::lock_guard<std::mutex> lock (launch.mutex);
    launch.abandoned = true;

    if (launch.pid > 0)
        childReaper::add (launch.pid, killAfterMs);

    // Zeroing pid keeps a second abandon from handing the same process to the reaper twice.
    launch.pid = 0;
}

void queryRuntimeVersion (const std::string& helperPath)
{
    {
        auto& l = launcher();
        std::lock_guard<std::mutex> lock (l.versionMutex);

        if (l.versionAnswer == RuntimeAnswer::known || l.versionAnswer == RuntimeAnswer::asking)
            return;

        // Set to asking under the lock before posting, so calls that overlap post only one query;
        // notAsked and failed both lead to a new query.
        l.versionAnswer = RuntimeAnswer::asking;
    }

    launcher().post ([helperPath] (bool dropped) {
        if (! dropped)
            askVersion (helperPath);
    });
}

// The three values are read under one lock, so they always belong to the same answer.
RuntimeAnswer runtimeVersion (std::string& version, int& failureCode)
{
    auto& l = launcher();
    std::lock_guard<std::mutex> lock (l.versionMutex);
    version = l.version;
    failureCode = l.versionFailure;
    return l.versionAnswer;
}
} // namespace helperLauncher
