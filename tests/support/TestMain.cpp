// GoogleTest main for every test that uses JUCE: private data and cache
// folders (GLib's trash and WebKit's storage land there; GLib reads the
// variables once, so they are set before anything asks), JUCE's message
// manager on this thread and, for end-to-end tests, a private X server.
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

#if QUILLMERE_TEST_DISPLAY
#include "XvfbSession.h"

#include <dlfcn.h>
#endif

namespace
{
juce::File privateFolder (const char* name, const char* variable)
{
    const juce::File folder (juce::String (makeTempFolder (name)));
    ::setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
    return folder;
}

#if QUILLMERE_TEST_DISPLAY
// The head of Xlib's XErrorEvent, whose layout is part of its ABI.
struct XErrorHead
{
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};

int reportXError (void*, XErrorHead* error)
{
    std::fprintf (stderr, "X error %d on request %d.%d (resource 0x%lx)\n", int (error->errorCode),
                  int (error->requestCode), int (error->minorCode), error->resourceId);
    return 0;
}

// JUCE installs an X error handler only in its own standalone programs; a
// plug-in lives with its host's (the editor keeps only the errors of its own
// connections from it). This test host reports each error and goes on,
// as JUCE's standalone handler does, instead of Xlib's default, which ends the
// whole process on a late error of one of JUCE's requests (a focus or
// shared-memory request racing a window's end on a busy X server).
void reportXErrorsAsAHostDoes()
{
    using Handler = int (*) (void*, XErrorHead*);
    using SetHandler = Handler (*) (Handler);
    if (void* library = ::dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (::dlsym (library, "XSetErrorHandler")))
            set (reportXError);
}
#endif
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    const auto data = privateFolder ("quillmere-test-data-", "XDG_DATA_HOME");
    const auto cache = privateFolder ("quillmere-test-cache-", "XDG_CACHE_HOME");

#if QUILLMERE_TEST_DISPLAY
    // Tests that need no display run with QUILLMERE_TEST_NO_DISPLAY set.
    XvfbSession x;
    const bool wantDisplay = std::getenv ("QUILLMERE_TEST_NO_DISPLAY") == nullptr;
    if (wantDisplay && ! x.start())
    {
        std::fprintf (stderr, "could not start Xvfb and its window manager\n");
        return 1;
    }
    if (! wantDisplay)
        ::unsetenv ("DISPLAY");
    reportXErrorsAsAHostDoes();
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
#if QUILLMERE_TEST_DISPLAY
        // Helpers told to go are reaped by the message loop.
        pumpUntil ([] { return false; }, 500);
#endif
    }

    data.deleteRecursively();
    cache.deleteRecursively();
    return result;
}
