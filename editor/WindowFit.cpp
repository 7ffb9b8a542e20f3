#include "editor/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace windowFit
{
Size ofWidth (int width)
{
    return { width, (int) std::floor (width * 760.0 / 1200.0 + 28.0 + 0.5) };
}

bool fits (Size size, Size room)
{
    return size.width <= room.width && size.height <= room.height;
}

Size roomIn (Size workArea, Size frame)
{
    return { workArea.width - std::max (0, frame.width), workArea.height - std::max (0, frame.height) };
}

Size openingIn (Size room)
{
    return fits (opening, room) ? opening : smallest;
}

Size fitRequest (Size requested, Size room)
{
    if (fits (requested, room))
        return requested;

    // The widest whose design height fits the bound: from the height, one
    // pixel over, then stepped down past the height's rounding.
    const int boundWidth = std::min (requested.width, room.width);
    const int boundHeight = std::min (requested.height, room.height);
    int width = std::min (boundWidth, (int) std::ceil ((boundHeight - 28) * 1200.0 / 760.0));
    while (width > smallest.width && ofWidth (width).height > boundHeight)
        --width;
    return width <= smallest.width ? smallest : ofWidth (width);
}
} // namespace windowFit
