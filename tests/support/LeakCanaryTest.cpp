// The sanitizer tree's leak suppressions (lsan.supp) hide only what the
// libraries keep for the life of the process: the canary, using them as the
// helper does, runs clean, and a pattern it leaks through fontconfig itself
// is reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct CanaryRun
{
    int status = -1;
    std::string output;
};

// The canary runs with this tree's own leak settings (the asan test preset's
// ASAN_OPTIONS and LSAN_OPTIONS), as every test of the tree does.
CanaryRun runCanary (const char* argument)
{
    const std::string command = std::string (QUILLMERE_LSAN_CANARY) + " " + argument + " 2>&1";
    CanaryRun run;
    std::FILE* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char chunk[4096];
    for (std::size_t got; (got = std::fread (chunk, 1, sizeof chunk, pipe)) > 0;)
        run.output.append (chunk, got);
    run.status = ::pclose (pipe);
    return run;
}

TEST (LeakSuppressions, HideTheLibrariesOwnKeepingButNotALeakOfOursThroughThem)
{
    const char* options = std::getenv ("LSAN_OPTIONS");
    ASSERT_TRUE (options != nullptr && std::string (options).find ("lsan.supp") != std::string::npos)
        << "run with the asan test preset (ctest --preset asan), which names the suppressions";

    const CanaryRun clean = runCanary ("clean");
    EXPECT_EQ (clean.status, 0) << clean.output;
    EXPECT_EQ (clean.output.find ("LeakSanitizer"), std::string::npos) << clean.output;

    const CanaryRun leak = runCanary ("leak");
    EXPECT_NE (leak.status, 0) << leak.output;
    EXPECT_NE (leak.output.find ("LeakSanitizer: detected memory leaks"), std::string::npos) << leak.output;
    EXPECT_NE (leak.output.find ("leakAPatternThroughFontconfig"), std::string::npos) << leak.output;
}
} // namespace
