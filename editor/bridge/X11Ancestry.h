#pragma once

// The windows above an X window, as a host and its window manager stack them.
// Xlib's types stay out of this header: `display` is an Xlib Display, the
// windows are X window ids. Each call is a round trip to the X server; its
// errors are the caller's to trap.

// The window's parent (0 when the window is gone); `root` receives the root.
unsigned long parentWindowOf (void* display, unsigned long window, unsigned long& root);

// Whether a window manager marked the window as a top-level client (WM_STATE).
bool hasWindowManagerState (void* display, unsigned long window);
