#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Trashed test files land in a folder of the test's own; GLib reads the
// variable once, so it is set before anything asks.
int main (int argc, char** argv)
{
    auto data = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("bridge-tests-data", "", false);
    data.createDirectory();
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    data.deleteRecursively();
    return result;
}
