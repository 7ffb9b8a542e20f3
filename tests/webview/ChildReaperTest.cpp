// The children JUCE leaves behind are found by name among this process's
// children and reaped: none stays a zombie, one that hangs is ended.
#include "HangGuard.h"
#include "TempFolder.h"
#include "editor/webview/ChildReaper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

extern char** environ;

namespace
{
// A program that sleeps, under the name it is given.
std::string sleeperNamed (const std::string& folder, const std::string& name)
{
    const auto path = folder + "/" + name;
    std::ifstream in ("/bin/sleep", std::ios::binary);
    std::ofstream (path, std::ios::binary) << in.rdbuf();
    ::chmod (path.c_str(), 0755);
    return path;
}

int start (const std::string& program, const char* seconds)
{
    std::string first = program, second = seconds;
    char* argv[] = { first.data(), second.data(), nullptr };
    pid_t pid = 0;
    return posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : 0;
}

bool exists (int pid)
{
    return ::access (("/proc/" + std::to_string (pid)).c_str(), F_OK) == 0;
}
} // namespace

TEST (ChildReaper, ChildrenJuceLeftAreReapedAndOthersLeftAlone)
{
    const auto folder = makeTempFolder ("quillmere-reaper-");
    ASSERT_FALSE (folder.empty());
    const int ended = start (sleeperNamed (folder, "gsettings"), "0");
    const int hanging = start (sleeperNamed (folder, "dconf"), "600");
    const int other = start (sleeperNamed (folder, "gsettingsd"), "0");
    ASSERT_GT (ended, 0);
    ASSERT_GT (hanging, 0);
    ASSERT_GT (other, 0);

    // The first has ended unwaited: a zombie, as JUCE leaves a slow answer.
    siginfo_t info {};
    ASSERT_EQ (::waitid (P_PID, id_t (ended), &info, WEXITED | WNOWAIT), 0);

    EXPECT_EQ (childReaper::adoptLeftByJuce (200), 2);
    EXPECT_TRUE (childReaper::waitUntilNoneLeft (hangGuardMs));
    EXPECT_FALSE (exists (ended)) << "left a zombie";
    EXPECT_FALSE (exists (hanging)) << "one that hangs is ended";
    EXPECT_TRUE (exists (other)) << "only children of those names are taken";

    ::waitpid (other, nullptr, 0);
    for (const char* name : { "gsettings", "dconf", "gsettingsd" })
        ::unlink ((folder + "/" + name).c_str());
    ::rmdir (folder.c_str());
}
