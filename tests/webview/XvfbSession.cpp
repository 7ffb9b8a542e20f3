#include "XvfbSession.h"

#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <fstream>

extern char** environ;

namespace
{
// Descriptors without close-on-exec (the -displayfd pipe) are inherited.
int spawnQuiet (std::vector<std::string> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    const int error = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return error == 0 ? pid : 0;
}

void endProcess (int& pid)
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);

    for (int i = 0; i < 100 && ::waitpid (pid, nullptr, WNOHANG) == 0; ++i)
        ::usleep (20000);

    if (::waitpid (pid, nullptr, WNOHANG) == 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    pid = 0;
}
} // namespace

bool XvfbSession::start()
{
    // Display :0 is where JUCE looks when DISPLAY is unset, as it is for the
    // tests that run beside this one without a display: those must never find
    // this server. Numbers are tried from a point that depends on the process,
    // so that tests starting together rarely try the same one.
    const int first = 100 + int (::getpid() % 400);

    for (int n = first; n < first + 50 && displayName.empty(); ++n)
        if (! std::ifstream ("/tmp/.X" + std::to_string (n) + "-lock"))
            startServer (n);

    if (displayName.empty())
        return false;

    ::setenv ("DISPLAY", displayName.c_str(), 1);
    // twm lets the user place each new window by hand, holding the server
    // until a click that never comes; these settings place windows at once.
    // Its default fonts are font sets this machine does not have, and twm
    // exits at once without them: every font is the core "fixed" one.
    twmConfig = "/tmp/quillmere-twmrc-" + displayName.substr (1);
    std::ofstream (twmConfig) << "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\nDontMoveOff\n"
                                 "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                 "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
    twmPid = spawnQuiet ({ "twm", "-display", displayName, "-f", twmConfig });

    // The connection stays open for the session: Xvfb forgets every atom when
    // its last client leaves.
    auto* d = XOpenDisplay (displayName.c_str());
    keeper = d;

    // Without a window manager JUCE windows die on X errors now and then: a
    // session whose manager did not start is no session. twm manages windows
    // once it has taken the root window's substructure redirection, and has
    // finished starting once it maps a window asked to be mapped, which it
    // does from its event loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (hangGuardMs);
    const auto waitFor = [&] (const std::function<bool()>& condition) {
        while (d != nullptr && twmPid > 0 && ::waitpid (twmPid, nullptr, WNOHANG) == 0
               && std::chrono::steady_clock::now() < until)
        {
            if (condition())
                return true;
            ::usleep (10000);
        }
        return false;
    };

    bool managed = waitFor ([d] {
        XWindowAttributes root {};
        XGetWindowAttributes (d, DefaultRootWindow (d), &root);
        return (root.all_event_masks & SubstructureRedirectMask) != 0;
    });

    if (managed)
    {
        const Window probe = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);
        XMapWindow (d, probe);
        XSync (d, False);
        managed = waitFor ([d, probe] {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (d, probe, &attributes) != 0 && attributes.map_state == IsViewable;
        });
        XDestroyWindow (d, probe);
        XSync (d, False);
    }

    if (! managed)
    {
        if (twmPid > 0 && ::waitpid (twmPid, nullptr, WNOHANG) != 0)
            twmPid = 0;
        stop();
        return false;
    }

    // JUCE looks these up without creating them and sends X requests with
    // atom 0 when they are missing; a host's toolkit or a desktop has always
    // made them, twm does not.
    {
        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_ABOVE",
                                "_NET_WM_STATE_MODAL", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "_NET_WM_NAME",
                                "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_SUPPORTED" };
        Atom atoms[sizeof names / sizeof names[0]];
        XInternAtoms (d, const_cast<char**> (names), int (sizeof names / sizeof names[0]), False, atoms);
        XSync (d, False);
    }

    return true;
}

void XvfbSession::startServer (int number)
{
    int fds[2];

    if (::pipe (fds) != 0)
        return;

    // Xvfb writes the number to the pipe once it takes connections, and exits
    // when the number is taken.
    ::fcntl (fds[0], F_SETFD, FD_CLOEXEC);
    xvfbPid = spawnQuiet ({ "Xvfb", ":" + std::to_string (number), "-displayfd", std::to_string (fds[1]), "-screen",
                            "0", "1600x1200x24", "-nolisten", "tcp" });
    ::close (fds[1]);

    std::string written;
    char c = 0;
    pollfd p { fds[0], POLLIN, 0 };

    while (xvfbPid > 0 && ::poll (&p, 1, hangGuardMs) > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
        written += c;

    ::close (fds[0]);

    if (written == std::to_string (number))
        displayName = ":" + written;
    else
        endProcess (xvfbPid);
}

void XvfbSession::stop()
{
    if (keeper != nullptr)
        XCloseDisplay (static_cast<Display*> (keeper));

    keeper = nullptr;
    endProcess (twmPid);
    endProcess (xvfbPid);

    if (! twmConfig.empty())
        ::unlink (twmConfig.c_str());

    twmConfig.clear();
    displayName.clear();
}

bool processIsAlive (int pid)
{
    if (pid <= 0 || ::kill (pid, 0) != 0)
        return false;

    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;
    std::getline (stat, text);
    const auto close = text.rfind (')');
    return close == std::string::npos || text.size() < close + 3 || text[close + 2] != 'Z';
}

namespace
{
struct ProcessEntry
{
    std::string pid, name, state, parent; // name with its parentheses
};

// Every process in /proc, read from its stat line.
template <typename Visit>
void forEachProcess (Visit&& visit)
{
    DIR* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return;

    while (auto* entry = ::readdir (proc))
    {
        std::ifstream stat (std::string ("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (! std::getline (stat, line))
            continue;

        const auto open = line.find ('(');
        const auto close = line.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;

        ProcessEntry process;
        process.pid = entry->d_name;
        process.name = line.substr (open, close - open + 1);
        std::istringstream rest (line.substr (close + 1));
        rest >> process.state >> process.parent;
        visit (process);
    }
    ::closedir (proc);
}
} // namespace

std::vector<std::string> helperChildren()
{
    std::vector<std::string> found;
    const auto self = std::to_string (::getpid());

    forEachProcess ([&] (const ProcessEntry& p) {
        if (p.parent == self && p.name.rfind ("(quillmere-webv", 0) == 0)
            found.push_back (p.pid + " " + p.name + " " + p.state);
    });
    return found;
}

std::vector<int> childProcesses (int parent, const std::string& namePrefix)
{
    std::vector<int> found;
    const auto parentPid = std::to_string (parent);

    forEachProcess ([&] (const ProcessEntry& p) {
        if (p.parent == parentPid && p.state != "Z" && p.name.compare (1, namePrefix.size(), namePrefix) == 0)
            found.push_back (std::atoi (p.pid.c_str()));
    });
    return found;
}
