#include "X11Support.h"

#include <dlfcn.h>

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
} // namespace

void withXErrorsIgnored (const std::function<void()>& fn)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
    {
        fn();
        return;
    }

    // Errors of requests already queued belong to whoever made them.
    x->xSync (display, False);
    auto previous = x->xSetErrorHandler (ignoreError);
    fn();
    x->xSync (display, False);
    x->xSetErrorHandler (previous);
}

bool isWindowViewable (unsigned long window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr || window == 0)
        return false;

    XWindowAttributes attributes {};
    bool viewable = false;
    withXErrorsIgnored ([&] {
        viewable = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) window, &attributes) != 0
                   && attributes.map_state == IsViewable;
    });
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

    withXErrorsIgnored ([&] {
        // A TrueColor visual takes the colour as its pixel value.
        setBackground (display, (::Window) window, rgb & 0xffffffu);
        clear (display, (::Window) window);
    });
}
