#pragma once

// Editor sizes that fit the screen. The page keeps its 1200 x 760 design's
// aspect above a 28-pixel strip; the window sizes S and M are 900 and 1200
// wide. "Room" is the largest editor the screen's work area holds once the
// window around the editor (title bar, host toolbar) is taken off.
namespace windowFit
{
struct Size
{
    int width = 0;
    int height = 0;

    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    bool operator!= (const Size& other) const { return ! (*this == other); }
};

constexpr Size smallest { 900, 598 };
constexpr Size largest { 2400, 1576 };
constexpr Size opening { 1200, 788 };

// What a window around the editor is taken to add before it can be measured:
// a title bar and a host's toolbar.
constexpr Size assumedFrame { 16, 96 };

// The design's height for a width: round(width x 760 / 1200 + 28).
Size ofWidth (int width);

bool fits (Size size, Size room);

// The room the work area leaves around an editor whose window adds `frame`.
Size roomIn (Size workArea, Size frame);

// The size the editor opens at: M when it fits the room, else S.
Size openingIn (Size room);

// A requested size as applied: kept when it fits the room; otherwise the
// largest size of the design's aspect that fits both the room and the
// request, and never below S.
Size fitRequest (Size requested, Size room);
} // namespace windowFit
