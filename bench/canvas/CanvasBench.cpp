// The helper's canvases: what each stream of the hostile table costs to read
// and draw, next to the sane stream that draws the same picture, on fresh
// canvases as a new picture starts.
#include "editor/webview/helper/CanvasCommands.h"
#include "editor/webview/helper/CanvasSurface.h"
#include "tests/fuzz/HostileCanvasStreams.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void draw (benchmark::State& state, const hostileCanvas::Stream& stream)
{
    CanvasSurface target, source;
    for (auto _ : state)
    {
        target.resize (hostileCanvas::width, hostileCanvas::height);
        source.resize (hostileCanvas::sourceSize, hostileCanvas::sourceSize);
        canvasCommands::run (stream.data(), stream.size(), [&] (int id) { return id == 1 ? &target : id == 2 ? &source
                                                                                                             : nullptr; });
        benchmark::DoNotOptimize (target.takeDamage());
    }
}
} // namespace

int main (int argc, char** argv)
{
    int index = 0;
    for (const auto& c : hostileCanvas::cases())
    {
        const std::string name = std::to_string (index++) + " " + c.what;
        benchmark::RegisterBenchmark ((name + " / hostile").c_str(), draw, c.hostile);
        benchmark::RegisterBenchmark ((name + " / sane").c_str(), draw, c.sane);
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
