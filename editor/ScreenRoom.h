#pragma once

#include "editor/WindowFit.h"

#include <optional>

namespace juce
{
class Component;
}

// How large the editor may be on the screen it is on, asked of the X server:
// the work area (the display's area as JUCE knows it, less what
// _NET_WORKAREA leaves to panels) less the window around the editor. Message
// thread; each call is a few round trips to the X server, so callers ask
// only when a size is about to be chosen.

// For an editor that has no window yet: the work area of the display under
// the mouse, less windowFit::assumedFrame; the largest size without a display.
windowFit::Size estimatedScreenRoom();

// For an editor in a window: the window manager's frame of the outermost
// window holding it, measured, against the work area of the display it is
// on. None while the editor has no window of its own or its host's.
std::optional<windowFit::Size> measuredScreenRoom (const juce::Component& editor);

// Moves the window holding the editor (with the window manager's frame) into
// the work area of its display when it reaches past it and would fit in it,
// and only when that window holds the editor alone. True when it asked the
// window manager to move it. `asked`: the position asked for by the call
// before in the same attempt (none at first); set to the one asked for now.
// `windowSize`: the size (logical pixels) of the top-level window holding
// the editor when its own program has just resized it, which the X server
// and the window manager's frame may not show yet; none to take the size
// the server has.
struct ScreenPoint
{
    int x = 0;
    int y = 0;
};
bool moveIntoWorkArea (const juce::Component& editor, std::optional<ScreenPoint>& asked,
                       std::optional<windowFit::Size> windowSize = std::nullopt);
