// Editor sizes against the room a screen leaves: the opening size, and page
// requests (the More menu's sizes, the grip) kept on the screen.
#include "editor/WindowFit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace windowFit
{
// Checks the window-fit rules on plain sizes, with no display. ofWidth gives the design's height
// for a width, openingIn picks the opening size when the room holds it and the smallest size
// otherwise, and fitRequest brings a requested size within the room at the design's aspect. The
// work area's room comes from roomIn with assumedFrame, and the stream operator prints a Size as
// "WxH" in failure messages.
std::ostream& operator<< (std::ostream& s, const Size& size)
{
    return s << size.width << "x" << size.height;
}
} // namespace windowFit

using windowFit::Size;

TEST (WindowFit, TheDesignsHeightFollowsTheWidth)
{
    EXPECT_EQ (windowFit::ofWidth (900), windowFit::smallest);
    EXPECT_EQ (windowFit::ofWidth (1200), windowFit::opening);
    // Widths 900 and 1200 give exactly the smallest and opening sizes, and 1600 gives 1041 high.
    EXPECT_EQ (windowFit::ofWidth (1600), (Size { 1600, 1041 }));
}

TEST (WindowFit, OpensAtMWhenItFitsAndAtSOtherwise)
{
    struct Case
    {
        const char* screen;
        Size workArea;
        Size expected;
    };
    for (const auto& c : { Case { "1366 x 768", { 1366, 768 }, windowFit::smallest },
                           Case { "1920 x 1080", { 1920, 1080 }, windowFit::opening },
                           Case { "1280 x 800", { 1280, 800 }, windowFit::smallest },
                           Case { "1440 x 900", { 1440, 900 }, windowFit::opening },
                           Case { "800 x 600", { 800, 600 }, windowFit::smallest } })
        EXPECT_EQ (windowFit::openingIn (windowFit::roomIn (c.workArea, windowFit::assumedFrame)), c.expected) << c.screen;

    // The opening size needs a room of at least 1200 x 788: one pixel less in height falls back to
    // the smallest.
    EXPECT_EQ (windowFit::openingIn ({ 1200, 788 }), windowFit::opening);
    EXPECT_EQ (windowFit::openingIn ({ 1200, 787 }), windowFit::smallest);
}

TEST (WindowFit, RequestsStayWithinTheRoomAtTheDesignsAspect)
{
    struct Case
    {
        const char* what;
        Size requested, room, expected;
    };
    for (const auto& c : {
             // A request that is too tall is narrowed along the design's curve rather than the
             // request's own shape: 700 high comes back 1061 wide.
             Case { "L on a roomy screen", { 1600, 1041 }, { 1904, 1100 }, { 1600, 1041 } },
             Case { "L where only 700 fit", { 1600, 1041 }, { 1350, 700 }, { 1061, 700 } },
             Case { "a wide grip drag", { 1366, 893 }, { 1366, 672 }, { 1017, 672 } },
             Case { "a size that fits, whatever its shape", { 1000, 700 }, { 1300, 700 }, { 1000, 700 } },
             Case { "too wide only", { 2000, 1295 }, { 1800, 1400 }, { 1800, 1168 } },
             Case { "a screen smaller than S", { 1200, 788 }, { 800, 500 }, windowFit::smallest },
         })
    {
        const auto fitted = windowFit::fitRequest (c.requested, c.room);
        EXPECT_EQ (fitted, c.expected) << c.what;
        // When the room is smaller than the smallest size, the smallest is returned although it
        // does not fit, so fits is checked only for the other cases.
        if (c.expected != windowFit::smallest)
            EXPECT_TRUE (windowFit::fits (fitted, c.room)) << c.what;
    }
}
