// libFuzzer target for the helper's canvases: any bytes, read as the command
// stream the page's scene writes (doubles), are drawn on two canvases without
// a crash, a hang or undefined behaviour; neither canvas is left refusing to
// draw, and what was drawn is reported inside the canvas.
#include "editor/webview/helper/CanvasCommands.h"
#include "editor/webview/helper/CanvasSurface.h"
#include "tests/fuzz/HostileCanvasStreams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::vector<double> stream (size / sizeof (double));
    if (! stream.empty())
        std::memcpy (stream.data(), data, stream.size() * sizeof (double));

    static CanvasSurface target, source;
    target.resize (hostileCanvas::width, hostileCanvas::height);
    source.resize (hostileCanvas::sourceSize, hostileCanvas::sourceSize);
    target.takeDamage();
    canvasCommands::run (stream.data(), stream.size(), [] (int id) { return id == 1 ? &target : id == 2 ? &source
                                                                                                        : nullptr; });

    const PixelRect damage = target.takeDamage();
    const bool inside = damage.empty()
                        || (damage.x >= 0 && damage.y >= 0 && damage.x + damage.w <= target.width() && damage.y + damage.h <= target.height());
    if (target.broken() || source.broken() || ! inside)
        std::abort();
    return 0;
}
