#include "X11Support.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>

// X11's own headers come only into this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

bool hasXDisplay()
{
    if (! juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return false;

    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}

namespace
{
int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}

// JUCE's connection and the others of our own (one per editor's key
// forwarder, however many editors there are); read by the handler on
// whichever thread meets an error. Never destroyed: the handler may run
// while the process ends. The lock is never held across an X call.
struct OwnConnections
{
    std::mutex lock;
    std::vector<::Display*> displays;

    bool contains (::Display* display)
    {
        std::lock_guard<std::mutex> held (lock);
        return std::find (displays.begin(), displays.end(), display) != displays.end();
    }
};

OwnConnections& ownConnections()
{
    static auto* const connections = new OwnConnections();
    return *connections;
}

std::atomic<XErrorHandler> handlerBeforeOurs { nullptr };
std::atomic<bool> filterInstalled { false };
thread_local bool inHandlerBeforeOurs = false;

// Whether errors on the connection are ignored without a handler of our own
// in their place: the filter is in and the connection is one of ours.
bool filterKeeps (::Display* display)
{
    return filterInstalled && ownConnections().contains (display);
}

int keepOwnErrors (::Display* display, XErrorEvent* error)
{
    if (ownConnections().contains (display))
        return 0;

    // A handler installed after ours may hand errors back to us.
    auto before = handlerBeforeOurs.load();
    if (before == nullptr || inHandlerBeforeOurs)
        return 0;

    inHandlerBeforeOurs = true;
    const int result = before (display, error);
    inHandlerBeforeOurs = false;
    return result;
}

// Forgets JUCE's connection before JUCE closes it, as shutdown deletes in the
// reverse order of creation.
::Display* watchedJuceConnection = nullptr;

struct JuceConnectionWatch : juce::DeletedAtShutdown
{
    ~JuceConnectionWatch() override
    {
        removeOwnXConnection (watchedJuceConnection);
        watchedJuceConnection = nullptr;
    }
};

// The handler stays installed after the host unloads this module, so the
// module must stay. The main program never unloads.
bool keepThisModuleLoaded()
{
    Dl_info info {};
    if (::dladdr ((void*) &keepOwnErrors, &info) == 0 || info.dli_fname == nullptr)
        return false;

    char self[PATH_MAX] {}, module[PATH_MAX] {};
    if (::realpath ("/proc/self/exe", self) != nullptr && ::realpath (info.dli_fname, module) != nullptr
        && std::strcmp (self, module) == 0)
        return true;

    return ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
} // namespace

void addOwnXConnection (void* display)
{
    if (display == nullptr)
        return;

    auto& own = ownConnections();
    std::lock_guard<std::mutex> held (own.lock);
    if (std::find (own.displays.begin(), own.displays.end(), display) == own.displays.end())
        own.displays.push_back (static_cast<::Display*> (display));
}

void removeOwnXConnection (void* display)
{
    auto& own = ownConnections();
    std::lock_guard<std::mutex> held (own.lock);
    own.displays.erase (std::remove (own.displays.begin(), own.displays.end(), display), own.displays.end());
}

void keepOwnXErrorsFromHost()
{
    if (! hasXDisplay())
        return;

    static const bool moduleKept = keepThisModuleLoaded();
    if (! moduleKept)
        return;

    // Once per JUCE connection: JUCE opens a new one after a full shutdown.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (watchedJuceConnection != display)
    {
        watchedJuceConnection = display;
        new JuceConnectionWatch();
    }
    addOwnXConnection (display);

    // Again on every call, in case the host has put a handler of its own in since.
    auto previous = juce::X11Symbols::getInstance()->xSetErrorHandler (keepOwnErrors);
    if (previous != keepOwnErrors)
        handlerBeforeOurs = previous;
    filterInstalled = true;
}

void withXErrorsIgnored (const std::function<void()>& fn)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
    {
        fn();
        return;
    }

    // Errors of requests already queued belong to whoever made them. Once the
    // filter is in, this connection's errors go nowhere: swapping the
    // process-wide handler would swallow the host's errors meanwhile.
    x->xSync (display, False);
    const bool swap = ! filterKeeps (display);
    auto previous = swap ? x->xSetErrorHandler (ignoreError) : nullptr;
    fn();
    x->xSync (display, False);
    if (swap)
        x->xSetErrorHandler (previous);
}

bool isWindowViewable (unsigned long window)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr || window == 0)
        return false;

    // One round trip, asked often: no syncs around it. The reply comes after
    // any error of this connection's earlier requests, so while it is awaited
    // those are ignored too, as JUCE's own handler ignores them; once the
    // filter is in, it ignores them without a swap of the handler.
    XWindowAttributes attributes {};
    const bool swap = ! filterKeeps (display);
    auto previous = swap ? x->xSetErrorHandler (ignoreError) : nullptr;
    const bool viewable = x->xGetWindowAttributes (display, (::Window) window, &attributes) != 0
                          && attributes.map_state == IsViewable;
    if (swap)
        x->xSetErrorHandler (previous);
    return viewable;
}

void setWindowBackground (unsigned long window, unsigned int rgb)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr || window == 0)
        return;

    // JUCE's table of X functions has neither of these; the library it loaded has.
    using SetBackground = int (*) (::Display*, ::Window, unsigned long);
    using Clear = int (*) (::Display*, ::Window);
    static void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    static auto setBackground = library != nullptr ? (SetBackground)::dlsym (library, "XSetWindowBackground") : nullptr;
    static auto clear = library != nullptr ? (Clear)::dlsym (library, "XClearWindow") : nullptr;

    if (setBackground == nullptr || clear == nullptr)
        return;

    // The window is this process's own and new: no error to trap, and no
    // round trip to the server (JUCE's loop sends the requests on).
    // A TrueColor visual takes the colour as its pixel value.
    setBackground (display, (::Window) window, rgb & 0xffffffu);
    clear (display, (::Window) window);
}
