/*
 * Two Xlib lookups on a window: its parent and root through XQueryTree, and whether it carries the
 * WM_STATE property.
 */
#include "X11Ancestry.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

unsigned long parentWindowOf (void* display, unsigned long window, unsigned long& root)
{
    Window rootOfTree = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // On failure the result is 0 and `root` keeps its old value; the child list is freed unread.
    if (XQueryTree (static_cast<Display*> (display), window, &rootOfTree, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree (children);
    root = rootOfTree;
    return parent;
}

bool hasWindowManagerState (void* display, unsigned long window)
{
    auto* d = static_cast<Display*> (display);
    // With only_if_exists, an atom never interned on this server means no window can have the
    // property.
    const Atom wmState = XInternAtom (d, "WM_STATE", True);
    if (wmState == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 reads no data; a type other than None is enough to show the property exists.
    const bool found = XGetWindowProperty (d, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                           &after, &data)
                           == Success
                       && type != None;
    if (data != nullptr)
        XFree (data);
    return found;
}
