/*
 * Points the cache at a fresh temporary folder and starts a private X server whose process id the
 * benchmarks read through displayServerProcessId, then, inside JUCE's GUI initialiser, marks the
 * tour seen once and runs the benchmarks only if that succeeded, returning 1 otherwise.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Null outside runEditorBenchmarks, where displayServerProcessId answers 0.
XvfbSession* session = nullptr;

// Every measured editor but the one that measures the tour opens as a
// returning user's does: with the tour seen.
bool markTourSeenOnce()
{
    QuillmereProcessor processor;
    auto editor = openEditor (processor);
    const bool marked = waitForReady (*editor) && markTourSeen (*editor, processor);
    closeEditor (editor);
    waitForNoHelper();
    return marked;
}
} // namespace

int displayServerProcessId()
{
    return session != nullptr ? session->serverProcessId() : 0;
}

int runEditorBenchmarks (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    const auto cache = makeTempFolder ("quillmere-bench-cache-");
    ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);

    XvfbSession x;
    if (! x.start())
        return 1;
    session = &x;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        HelperConnection::setWarmTimeForTesting (1);

        if (markTourSeenOnce())
            benchmark::RunSpecifiedBenchmarks();
        else
            result = 1;

        // Lets messages still queued from the last editor run before the GUI initialiser shuts
        // down.
        pumpFor (500);
    }

    // Cleared before the X session goes out of scope.
    session = nullptr;
    benchmark::Shutdown();
    juce::File (juce::String (cache)).deleteRecursively();
    return result;
}

int main (int argc, char** argv)
{
    return runEditorBenchmarks (argc, argv);
}
