// The built QUILLMERE.vst3 seen through the plug-in view interface, the way a
// Linux host embeds it: a host run loop, an X window to attach to, and the
// size calls. Some hosts (Ardour) take the size read right after attaching as
// the least size of their window, so that size must be the editor's minimum.
#include "tests/webview/XvfbSession.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "tests/editor/WorkArea.h"

using namespace Steinberg;

namespace
{
bool sameIid (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

struct Size
{
    int width = 0, height = 0;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

std::ostream& operator<< (std::ostream& s, const Size& size)
{
    return s << size.width << "x" << size.height;
}

// A host's editor window: a top-level window on the private X server, with a
// fresh cache folder for the page's storage.
struct HostWindow
{
    Display* display = nullptr;
    Window window = 0;
    std::string cache;

    bool open (const XvfbSession& x, unsigned int width, unsigned int height, int left = 0, int top = 0)
    {
        cache = makeTempFolder ("quillmere-hostview-cache-");
        ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);
        display = XOpenDisplay (x.display().c_str());
        if (display == nullptr)
            return false;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), left, top, width, height, 0, 0, 0);
        // Placed where asked, as a host places its window, not where twm would.
        XSizeHints hints {};
        hints.flags = USPosition;
        hints.x = left;
        hints.y = top;
        XSetWMNormalHints (display, window, &hints);
        XMapWindow (display, window);
        XSync (display, False);
        return true;
    }

    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
        if (! cache.empty())
            std::system (("rm -rf '" + cache + "'").c_str());
    }
};

Size sizeOf (const ViewRect& r)
{
    return { r.right - r.left, r.bottom - r.top };
}

// The host's side: the frame the view asks to resize, and the run loop that
// serves the plug-in's file descriptors on this thread, as a GUI host does.
class HostFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, IPlugFrame_iid) || sameIid (iid, FUnknown_iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (sameIid (iid, Linux::IRunLoop_iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
            return (*obj = nullptr, kNoInterface);

        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        requests.push_back (sizeOf (*newSize));
        return view->onSize (newSize);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers[fd] = handler;
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        for (auto it = handlers.begin(); it != handlers.end();)
            it = it->second == handler ? handlers.erase (it) : std::next (it);
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kNotImplemented; }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kNotImplemented; }

    // Serves the registered descriptors until the condition holds or the time is up.
    bool runUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;

            std::vector<pollfd> fds;
            for (const auto& entry : handlers)
                fds.push_back ({ entry.first, POLLIN, 0 });

            if (::poll (fds.data(), fds.size(), 10) <= 0)
                continue;

            for (const auto& p : fds)
                if ((p.revents & POLLIN) != 0 && handlers.count (p.fd) != 0)
                    handlers[p.fd]->onFDIsSet (p.fd);
        }

        return true;
    }

    // Serves only the X server's connection once it has something to read:
    // X events are dispatched, calls they post stay queued.
    bool serveXEventsOnly (int timeoutMs)
    {
        for (const auto& [fd, handler] : handlers)
        {
            sockaddr_un address {};
            socklen_t length = sizeof address;
            if (::getpeername (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0
                || std::strstr (address.sun_path + 1, ".X11-unix") == nullptr)
                continue;

            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, timeoutMs) != 1)
                return false;
            handler->onFDIsSet (fd);
            return true;
        }
        return false;
    }

    std::vector<Size> requests;

private:
    std::map<int, Linux::IEventHandler*> handlers;
};

template <typename Interface>
Interface* create (IPluginFactory& factory, const TUID cid, const TUID iid)
{
    void* obj = nullptr;
    return factory.createInstance (cid, iid, &obj) == kResultOk ? static_cast<Interface*> (obj) : nullptr;
}

// The bundle loaded, its processor and controller made and connected, and the
// editor's view created: what a host has before it opens the window.
struct LoadedPlugin
{
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    IPlugView* view = nullptr;

    bool load()
    {
        module = ::dlopen (QUILLMERE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return false;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (::dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module) || (factory = getFactory()) == nullptr)
            return false;

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                component = create<Vst::IComponent> (*factory, info.cid, Vst::IComponent_iid);
        }

        TUID controllerId;
        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->getControllerClassId (controllerId) != kResultOk)
            return false;

        controller = create<Vst::IEditController> (*factory, controllerId, Vst::IEditController_iid);
        if (controller == nullptr || controller->initialize (nullptr) != kResultOk)
            return false;

        connect (component, controller);
        connect (controller, component);

        view = controller->createView (Vst::ViewType::kEditor);
        return view != nullptr;
    }

    static void connect (FUnknown* from, FUnknown* to)
    {
        Vst::IConnectionPoint *a = nullptr, *b = nullptr;
        from->queryInterface (Vst::IConnectionPoint_iid, (void**) &a);
        to->queryInterface (Vst::IConnectionPoint_iid, (void**) &b);
        if (a != nullptr && b != nullptr)
            a->connect (b);
        if (a != nullptr)
            a->release();
        if (b != nullptr)
            b->release();
    }

    ~LoadedPlugin()
    {
        if (view != nullptr)
            view->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
            if (auto exitModule = reinterpret_cast<bool (*)()> (::dlsym (module, "ModuleExit")))
                exitModule();
        // The module stays loaded: JUCE leaves threads and handlers behind it.
    }
};

Size currentSize (IPlugView& view)
{
    ViewRect r;
    return view.getSize (&r) == kResultOk ? sizeOf (r) : Size {};
}

Size constrained (IPlugView& view, Size wanted)
{
    ViewRect r { 0, 0, wanted.width, wanted.height };
    view.checkSizeConstraint (&r);
    return sizeOf (r);
}

TEST (HostView, AttachesAtItsMinimumThenOpensAtItsSizeAndShrinksBackToTheMinimum)
{
    XvfbSession x;
    ASSERT_TRUE (x.start());
    HostWindow host;
    ASSERT_TRUE (host.open (x, 1200, 788));
    const auto parent = host.window;

    {
        LoadedPlugin plugin;
        ASSERT_TRUE (plugin.load());
        auto& view = *plugin.view;

        HostFrame frame;
        ASSERT_EQ (view.setFrame (&frame), kResultOk);
        EXPECT_EQ (view.isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ (view.canResize(), kResultTrue);

        ASSERT_EQ (view.attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);

        // What the host reads at once becomes its window's least size.
        EXPECT_EQ (currentSize (view), (Size { 900, 598 }));

        // Then the editor asks for its opening size.
        EXPECT_TRUE (frame.runUntil ([&] { return currentSize (view) == Size { 1200, 788 }; }, hangGuardMs))
            << "size " << currentSize (view);
        ASSERT_FALSE (frame.requests.empty());
        EXPECT_EQ (frame.requests.back(), (Size { 1200, 788 }));

        // A host asking first what it may do gets the editor's limits.
        struct Case
        {
            Size wanted, expected;
        };
        for (const auto& c : { Case { { 100, 100 }, { 900, 598 } },
                               Case { { 5000, 5000 }, { 2400, 1576 } },
                               Case { { 1000, 700 }, { 1000, 700 } },
                               Case { { 899, 2000 }, { 900, 1576 } } })
            EXPECT_EQ (constrained (view, c.wanted), c.expected) << "asked " << c.wanted;

        // The host shrinks its window to the least size: the editor follows
        // and stays there (it grows only once, after attaching).
        ViewRect least { 0, 0, 900, 598 };
        EXPECT_EQ (view.onSize (&least), kResultTrue);
        const auto requestsBefore = frame.requests.size();
        frame.runUntil ([] { return false; }, 300);
        EXPECT_EQ (currentSize (view), (Size { 900, 598 }));
        EXPECT_EQ (frame.requests.size(), requestsBefore);

        EXPECT_EQ (view.removed(), kResultOk);
        view.setFrame (nullptr);
    }

    // With the view and the plug-in gone, its web view helper ends and is
    // reaped: nothing is left behind, not even a zombie.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (hangGuardMs);
    while (! helperChildren().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    for (const auto& child : helperChildren())
        ADD_FAILURE() << "child left: " << child;
}
// On a screen whose work area (a panel has the rest) cannot hold the opening
// size with the host's window around it, the editor stays at S after
// attaching; and the host's window, placed reaching below the work area, is
// moved into it: the meters and the grip stay on the screen.
TEST (HostView, WhereTheWorkAreaIsTooSmallForMTheEditorStaysAtSAndOnTheScreen)
{
    XvfbSession x;
    ASSERT_TRUE (x.start());
    PublishedWorkArea area (0, 0, 1600, 700);
    HostWindow host;
    ASSERT_TRUE (host.open (x, 900, 598, 100, 300));

    {
        LoadedPlugin plugin;
        ASSERT_TRUE (plugin.load());
        auto& view = *plugin.view;
        HostFrame frame;
        ASSERT_EQ (view.setFrame (&frame), kResultOk);
        ASSERT_EQ (view.attached (reinterpret_cast<void*> (host.window), kPlatformTypeX11EmbedWindowID), kResultOk);

        // The editor settles on the first tick with its window: a second,
        // well after it, shows that it asked for no other size.
        frame.runUntil ([] { return false; }, 1000);
        EXPECT_EQ (currentSize (view), (Size { 900, 598 }));
        for (const auto& request : frame.requests)
            EXPECT_EQ (request, (Size { 900, 598 }));

        auto placed = [&] { return outermostBoxOf (host.display, host.window); };
        EXPECT_TRUE (frame.runUntil ([&] { return placed().y + placed().height <= 700; }, hangGuardMs))
            << "the window's frame reaches down to " << placed().y + placed().height;
        EXPECT_GE (placed().y, 0);

        EXPECT_EQ (view.removed(), kResultOk);
        view.setFrame (nullptr);
    }
}
} // namespace

namespace
{
// The first window named name at or below window, or 0.
Window findNamed (Display* display, Window window, const char* name)
{
    char* own = nullptr;
    const bool match = XFetchName (display, window, &own) != 0 && own != nullptr && std::strcmp (own, name) == 0;
    if (own != nullptr)
        XFree (own);
    if (match)
        return window;

    Window root = 0, parentOfWindow = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parentOfWindow, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findNamed (display, children[i], name);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

struct Offset
{
    int x = 0, y = 0;
    bool operator== (const Offset& other) const { return x == other.x && y == other.y; }
};

std::ostream& operator<< (std::ostream& s, const Offset& o)
{
    return s << o.x << "," << o.y;
}

Offset offsetIn (Display* display, Window window, Window ancestor)
{
    Offset o;
    Window child = 0;
    XTranslateCoordinates (display, window, ancestor, 0, 0, &o.x, &o.y, &child);
    return o;
}

TEST (HostView, TheEmbeddedPageStaysAtTheWindowsOriginWhateverMovesIt)
{
    XvfbSession x;
    ASSERT_TRUE (x.start());
    HostWindow host;
    ASSERT_TRUE (host.open (x, 900, 598));
    Display* display = host.display;
    const auto parent = host.window;

    {
        LoadedPlugin plugin;
        ASSERT_TRUE (plugin.load());
        auto& view = *plugin.view;
        HostFrame frame;
        ASSERT_EQ (view.setFrame (&frame), kResultOk);

        // Opened, closed and opened again, as hosts reopen an editor.
        for (int opening = 1; opening <= 2; ++opening)
        {
            SCOPED_TRACE ("opening " + std::to_string (opening));
            ASSERT_EQ (view.attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);

            Window page = 0;
            ASSERT_TRUE (frame.runUntil ([&] { return (page = findNamed (display, parent, "quillmere-webview")) != 0; }, 30000));

            // Settled at the editor's size: nothing of the opening moves it any more.
            const auto pageSize = [&] {
                XWindowAttributes a {};
                XGetWindowAttributes (display, page, &a);
                return Size { a.width, a.height };
            };
            ASSERT_TRUE (frame.runUntil ([&] { return pageSize() == currentSize (view); }, 30000))
                << "page " << pageSize() << ", editor " << currentSize (view);

            // The host's window moves on the screen; then a client that takes
            // the page's window for the host's own moves it to that position.
            XMoveWindow (display, parent, 310 + 40 * opening, 120);
            XMoveWindow (display, page, 310 + 40 * opening, 120);
            XSync (display, False);

            EXPECT_TRUE (frame.runUntil ([&] { return offsetIn (display, page, parent) == Offset {}; }, 10000))
                << "page at " << offsetIn (display, page, parent);

            // The first time closed the moment the embedding has read a change
            // of the page's window, before the calls that reading posted have
            // run: the next opening runs them.
            if (opening == 1)
            {
                XMoveWindow (display, page, 20, 20);
                XSync (display, False);
                EXPECT_TRUE (frame.serveXEventsOnly (10000));
            }

            EXPECT_EQ (view.removed(), kResultOk);
        }

        view.setFrame (nullptr);
    }
}
} // namespace
