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
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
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

    const auto cache = makeTempFolder ("quillmere-hostview-cache-");
    ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);

    Display* display = XOpenDisplay (x.display().c_str());
    ASSERT_NE (display, nullptr);
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 788, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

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

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    std::system (("rm -rf '" + cache + "'").c_str());
}
} // namespace
