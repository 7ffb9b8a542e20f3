// Entry point of the end-to-end tests: a private X server, a private cache
// folder for WebKit's data, and JUCE's GUI set up on this thread.
#include "XvfbSession.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const auto cache = makeTempFolder ("quillmere-e2e-cache-");
    ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);

    // Tests that need no display run with DISPLAY cleared by CTest.
    XvfbSession x;
    const bool wantDisplay = std::getenv ("QUILLMERE_TEST_NO_DISPLAY") == nullptr;

    if (wantDisplay && ! x.start())
    {
        std::fprintf (stderr, "could not start Xvfb\n");
        return 1;
    }

    if (! wantDisplay)
        ::unsetenv ("DISPLAY");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();

        // Helpers told to go are reaped by the message loop.
        pumpUntil ([] { return false; }, 500);
    }

    juce::File (juce::String (cache)).deleteRecursively();
    return result;
}
