#pragma once

#include <optional>
#include <utility>

// Top-level X windows under a window manager that frames them.
//
// JUCE moves and resizes its windows by asking for the window's own corner.
// A manager that puts a frame with a title bar around the window places that
// point differently: twm puts its frame's corner there (inside the frame's
// border), managers that report their frame (_NET_FRAME_EXTENTS) the frame's
// outer corner. Either way a window asked to stay where it is moved down by
// its title bar: at every resize, and whenever JUCE sends its own bounds
// again (it does after it remade the window's drawing image).

// The point on the screen that a move must ask for to leave the window where
// it is; the window's own corner when it has no frame. In the display's
// pixels; nothing when the window is unknown. Message thread only.
std::optional<std::pair<int, int>> placementOf (unsigned long window);

// From now on every move or resize JUCE asks of `window` asks for the point
// that puts the window's own corner where JUCE wants it. One window at a
// time; 0 stops. Message thread only.
void keepWindowInPlace (unsigned long window);
