// The helper's canvases and the script context that draws on them, without
// a display: what a picture holds after the drawings the renderers make, how
// a broken command stream is read, and how the scene's script is run.
#include "editor/webview/helper/CanvasCommands.h"
#include "editor/webview/helper/CanvasSurface.h"
#include "editor/webview/helper/CanvasText.h"
#include "editor/webview/helper/SceneScript.h"
#include "tests/fuzz/HostileCanvasStreams.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace
{
using Rgba = std::array<int, 4>;

// Reads one pixel through getImageData, as red, green, blue and alpha.
Rgba pixel (const CanvasSurface& canvas, int x, int y)
{
    std::uint8_t p[4];
    canvas.getImageData (x, y, 1, 1, p);
    return { p[0], p[1], p[2], p[3] };
}

// The red channel of column x, top row first.
std::vector<int> column (const CanvasSurface& canvas, int x)
{
    std::vector<int> reds;
    for (int y = 0; y < canvas.height(); ++y)
        reds.push_back (pixel (canvas, x, y)[0]);
    return reds;
}

void fill (CanvasSurface& canvas, Rgba colour, double x, double y, double w, double h)
{
    // Colours take 0 to 255 per channel but alpha as a fraction, so 255 becomes 1.0 and 128 about
    // 0.502.
    const double rgba[4] = { double (colour[0]), double (colour[1]), double (colour[2]), colour[3] / 255.0 };
    canvas.setFillColour (rgba);
    canvas.fillRect (x, y, w, h);
}

// Four rows of shades 0, 64, 128 and 192.
void shades (CanvasSurface& source)
{
    // Row n is filled with red 64n, fully opaque.
    source.resize (1, 4);
    for (int row = 0; row < 4; ++row)
        fill (source, { 64 * row, 0, 0, 255 }, 0, row, 1, 1);
}

TEST (NativeCanvas, AWholePixelRectangleOfOneColourIsExactlyThatColour)
{
    CanvasSurface canvas;
    canvas.resize (8, 4);
    // Covers columns 2 to 4 and rows 1 to 2; (5,1) and (2,3) lie just outside and stay transparent
    // black.
    fill (canvas, { 12, 34, 56, 255 }, 2, 1, 3, 2);
    EXPECT_EQ (pixel (canvas, 2, 1), (Rgba { 12, 34, 56, 255 }));
    EXPECT_EQ (pixel (canvas, 4, 2), (Rgba { 12, 34, 56, 255 }));
    EXPECT_EQ (pixel (canvas, 5, 1), (Rgba { 0, 0, 0, 0 }));
    EXPECT_EQ (pixel (canvas, 2, 3), (Rgba { 0, 0, 0, 0 }));

    // Half transparent over opaque: between the two, whatever the rounding.
    fill (canvas, { 255, 255, 255, 128 }, 2, 1, 1, 1);
    const auto mixed = pixel (canvas, 2, 1);
    // Mixed at about half, the red lands near (12 + 255) / 2 = 133; alpha stays 255 over an opaque
    // pixel.
    EXPECT_NEAR (mixed[0], (12 + 255) / 2, 2);
    EXPECT_EQ (mixed[3], 255);
}

TEST (NativeCanvas, ImagesScaledWithoutSmoothingTakeTheSourcePixelUnderEachCentreAndTheOneBeforeAnEdge)
{
    CanvasSurface source, target;
    shades (source);
    target.resize (1, 7);
    target.setSmoothing (false);
    // The eight numbers are the source rectangle, then the target one, each as x, y, width,
    // height: all four source rows onto seven target rows. Each target row's centre maps to (y +
    // 0.5) * 4 / 7 in the source: 0.29, 0.86, 1.43, 2.0, 2.57, 3.14 and 3.71, taking source rows
    // 0, 0, 1, 1, 2, 3 and 3.
    const double whole[8] = { 0, 0, 1, 4, 0, 0, 1, 7 };
    target.drawImage (source, whole);
    // Row 3's centre lies on the edge between source rows 1 and 2.
    EXPECT_EQ (column (target, 0), (std::vector<int> { 0, 0, 64, 64, 128, 192, 192 }));

    // Rows 2 to 6 drawn alone, as the screen redraws a part, sample as the whole does.
    CanvasSurface part;
    part.resize (1, 7);
    part.setSmoothing (false);
    // Red 255 marks the rows the partial draw must leave alone.
    fill (part, { 255, 0, 0, 255 }, 0, 0, 1, 7);
    // The source starts at 8/7 and runs 20/7 rows to its bottom, the part that maps onto target
    // rows 2 to 6 under the same 4/7 scale.
    const double region[8] = { 0, 2.0 * 4 / 7, 1, 5.0 * 4 / 7, 0, 2, 1, 5 };
    part.drawImage (source, region);
    EXPECT_EQ (column (part, 0), (std::vector<int> { 255, 255, 64, 64, 128, 192, 192 }));
}

// Opaque and empty source pixels in runs of four or eight take a shorter way
// through the blend than mixed ones: a run that is not all one kind must
// still blend.
TEST (NativeCanvas, ImagesBlendAlikeWhetherTheirPixelsComeInRunsOfOneKindOrMixed)
{
    const Rgba white { 255, 255, 255, 255 }, none { 0, 0, 0, 0 }, halfWhite { 255, 255, 255, 128 };
    // Thirteen pixels: a run of four opaque, a run of four empty, then five whites with one
    // half-transparent among them, so the last run is not all one kind.
    const std::vector<Rgba> row { white, white, white, white, none, none, none, none, white, white, halfWhite, white, white };
    std::vector<std::uint8_t> bytes;
    for (const auto& p : row)
        bytes.insert (bytes.end(), p.begin(), p.end());
    CanvasSurface source;
    source.resize (int (row.size()), 1);
    source.putImageData (bytes.data(), int (row.size()), 1, 0, 0);

    struct Case
    {
        double alpha;
        int from, rows; // first source column, rows drawn (1: at the source's size)
        std::vector<int> reds;
    };
    // White at alpha 0.5 over black reads 128, half-transparent white at 0.5 reads 64.
    const Case cases[] = { { 1.0, 0, 3, { 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 128, 255, 255 } },
                           { 0.5, 0, 3, { 128, 128, 128, 128, 0, 0, 0, 0, 128, 128, 64, 128, 128 } },
                           { 1.0, 0, 1, { 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 128, 255, 255 } },
                           { 1.0, 4, 1, { 0, 0, 0, 0, 255, 255, 128, 255, 255, 0, 0, 0, 0 } } };
    // The first two cases draw the row three rows tall, at full and half alpha. The last starts
    // the source at column 4, so target columns 0 to 8 take source columns 4 to 12 and columns 9
    // to 12 fall past the source's edge and stay black.
    for (const auto& c : cases)
    {
        const double width = double (row.size());
        CanvasSurface target;
        target.resize (int (row.size()), c.rows);
        // An opaque black ground, so each red read equals the white blended over it.
        fill (target, { 0, 0, 0, 255 }, 0, 0, width, c.rows);
        target.setAlpha (c.alpha);
        target.setSmoothing (false);
        // The source runs from column c.from for the full row width, one row high; the target is
        // the whole canvas.
        const double rects[8] = { double (c.from), 0, width, 1, 0, 0, width, double (c.rows) };
        target.drawImage (source, rects);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < int (row.size()); ++x)
                EXPECT_EQ (pixel (target, x, y)[0], c.reds[std::size_t (x)])
                    << "alpha " << c.alpha << " from " << c.from << " at " << x << "," << y;
    }
}

TEST (NativeCanvas, DrawingStaysInsideTheClipAndASavedClipComesBack)
{
    CanvasSurface canvas;
    canvas.resize (6, 1);
    // save comes before the clip so that restore can take the clip away again.
    canvas.save();
    canvas.beginPath();
    canvas.rect (2, 0, 2, 1);
    // The clip is the path of columns 2 and 3 alone.
    canvas.clip();
    fill (canvas, { 200, 0, 0, 255 }, 0, 0, 6, 1);
    canvas.restore();
    EXPECT_EQ (pixel (canvas, 1, 0)[3], 0);
    EXPECT_EQ (pixel (canvas, 2, 0)[0], 200);
    EXPECT_EQ (pixel (canvas, 4, 0)[3], 0);
    // After restore the clip is gone: a fill reaches column 5.
    fill (canvas, { 9, 0, 0, 255 }, 0, 0, 6, 1);
    EXPECT_EQ (pixel (canvas, 5, 0)[0], 9);
}

TEST (NativeCanvas, ImageDataGoesOutAndComesBackUnchangedAndANewSizeEmptiesThePicture)
{
    CanvasSurface canvas;
    canvas.resize (3, 2);
    std::vector<std::uint8_t> bytes { 1, 2, 3, 255, 10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 0, 7, 8, 9, 255, 255, 255, 255, 255 };
    // Six pixels, one of them fully transparent with zero colour, must all come back byte for
    // byte.
    canvas.putImageData (bytes.data(), 3, 2, 0, 0);
    std::vector<std::uint8_t> back (bytes.size());
    canvas.getImageData (0, 0, 3, 2, back.data());
    EXPECT_EQ (back, bytes);

    // Outside the picture reads as transparent black and is not written.
    std::uint8_t outside[8] {};
    // Two pixels from (2,1): the first is the picture's last pixel, opaque; the second lies
    // outside.
    canvas.getImageData (2, 1, 2, 1, outside);
    EXPECT_EQ (outside[3], 255);
    EXPECT_EQ (outside[7], 0);

    // An alpha set before the resize must not survive it.
    canvas.setAlpha (0.5);
    canvas.resize (3, 2);
    EXPECT_EQ (pixel (canvas, 0, 0)[3], 0);
    fill (canvas, { 1, 2, 3, 255 }, 0, 0, 1, 1);
    EXPECT_EQ (pixel (canvas, 0, 0), (Rgba { 1, 2, 3, 255 })) << "a new size resets the alpha";
}

TEST (NativeCanvas, DamageCoversWhatWasDrawnOnly)
{
    CanvasSurface canvas;
    canvas.resize (20, 10);
    // takeDamage hands over the damage and clears it, so the second call finds none.
    EXPECT_EQ (canvas.takeDamage().w, 20) << "a new picture is damaged whole";
    EXPECT_TRUE (canvas.takeDamage().empty());
    // The fill covers whole pixels, so the damage is exactly its rectangle.
    fill (canvas, { 1, 1, 1, 255 }, 3, 4, 2, 1);
    const auto damage = canvas.takeDamage();
    EXPECT_EQ (damage.x, 3);
    EXPECT_EQ (damage.y, 4);
    EXPECT_EQ (damage.w, 2);
    EXPECT_EQ (damage.h, 1);
}

TEST (NativeCanvas, ACommandForACanvasThatIsGoneIsSkippedAndABrokenStreamStops)
{
    CanvasSurface canvas;
    canvas.resize (2, 1);
    int fillColour = 0, fillRect = 0;
    // Opcodes are looked up by name, so the test holds however they are numbered.
    canvasCommands::forEachName ([&] (const char* name, int op) {
        if (std::string (name) == "SET_FILL_COLOUR")
            fillColour = op;
        if (std::string (name) == "FILL_RECT")
            fillRect = op;
    });
    // Only id 1 has a canvas; any other id resolves to nullptr.
    auto canvasOf = [&] (int id) { return id == 1 ? &canvas : nullptr; };

    // Each command is an opcode, a canvas id and its numbers: a fill on absent canvas 9, skipped
    // with its four numbers, then red 50 at alpha 1 for canvas 1, then a fill of its pixel (1,0).
    const std::vector<double> stream { double (fillRect), 9, 0, 0, 1, 1, double (fillColour), 1, 50, 0, 0, 1, double (fillRect), 1, 1, 0, 1, 1 };
    EXPECT_TRUE (canvasCommands::run (stream.data(), stream.size(), canvasOf));
    EXPECT_EQ (pixel (canvas, 1, 0)[0], 50);

    // An unknown opcode makes run return false and ends the stream, so the fill after it never
    // runs.
    const std::vector<double> unknown { 999, 1, double (fillRect), 1, 0, 0, 1, 1 };
    EXPECT_FALSE (canvasCommands::run (unknown.data(), unknown.size(), canvasOf));
    EXPECT_EQ (pixel (canvas, 0, 0)[3], 0) << "nothing after an unknown opcode is drawn";

    // A fill with only two of its four numbers also fails.
    const std::vector<double> cutShort { double (fillRect), 1, 0, 0 };
    EXPECT_FALSE (canvasCommands::run (cutShort.data(), cutShort.size(), canvasOf));
}

// The picture a stream draws on a fresh canvas (canvas 2 the source of images).
std::vector<std::uint8_t> drawn (const hostileCanvas::Stream& stream, PixelRect& damage, bool& broken)
{
    CanvasSurface target, source;
    target.resize (hostileCanvas::width, hostileCanvas::height);
    source.resize (hostileCanvas::sourceSize, hostileCanvas::sourceSize);
    // Clears the whole-picture damage of the resize, so the damage read afterwards is the stream's
    // alone.
    target.takeDamage();
    canvasCommands::run (stream.data(), stream.size(), [&] (int id) { return id == 1 ? &target : id == 2 ? &source
                                                                                                         : nullptr; });
    damage = target.takeDamage();
    // A broken source counts as much as a broken target.
    broken = target.broken() || source.broken();
    std::vector<std::uint8_t> rgba (std::size_t (hostileCanvas::width * hostileCanvas::height * 4));
    target.getImageData (0, 0, hostileCanvas::width, hostileCanvas::height, rgba.data());
    return rgba;
}

TEST (NativeCanvas, HostileCommandsDrawWhatTheirSaneCounterpartsDraw)
{
    // Each hostile stream must draw the same pixels as its sane counterpart, leave both canvases
    // drawing, and report damage, if any, inside the target.
    for (const auto& c : hostileCanvas::cases())
    {
        PixelRect damage, saneDamage;
        bool broken = false, saneBroken = false;
        const auto picture = drawn (c.hostile, damage, broken);
        const auto sane = drawn (c.sane, saneDamage, saneBroken);
        EXPECT_TRUE (picture == sane) << c.what;
        EXPECT_FALSE (broken || saneBroken) << c.what << ": the canvas draws on";
        EXPECT_TRUE (damage.empty() || (damage.x >= 0 && damage.y >= 0 && damage.x + damage.w <= hostileCanvas::width && damage.y + damage.h <= hostileCanvas::height))
            << c.what;
    }
}

TEST (NativeCanvas, RectanglesAnywhereAnIntReachesMeetAndJoinWithoutOverflow)
{
    struct Case
    {
        PixelRect a, b, meet, join;
    };
    const int most = INT_MAX;
    // Rectangles whose edges x + w would overflow an int: the first ends past INT_MAX, and both
    // its meet and join stop there; the second spans from -INT_MAX to 0 and meets the small one in
    // its top-left quarter; the third meets in a 100 by 100 square; in the fourth they do not
    // meet, so the meet must be empty while the join still reaches INT_MAX.
    const Case cases[] = {
        { { most - 10, 0, 100, 10 }, { 0, 0, most, 10 }, { most - 10, 0, 10, 10 }, { 0, 0, most, 10 } },
        { { -most, -most, most, most }, { -5, -5, 10, 10 }, { -5, -5, 5, 5 }, { -most, -most, most, most } },
        { { 100, 100, most, most }, { 0, 0, 200, 200 }, { 100, 100, 100, 100 }, { 0, 0, most, most } },
        { { most - 1, most - 1, 1, 1 }, { 0, 0, 4, 4 }, {}, { 0, 0, most, most } },
    };
    auto same = [] (const PixelRect& r, const PixelRect& e) { return r.x == e.x && r.y == e.y && r.w == e.w && r.h == e.h; };
    for (const auto& c : cases)
    {
        const PixelRect meet = c.a.intersected (c.b);
        // An empty meet is checked only for emptiness, not for where it lies.
        EXPECT_TRUE (c.meet.empty() ? meet.empty() : same (meet, c.meet)) << meet.x << "," << meet.y << " " << meet.w << "x" << meet.h;
        const PixelRect join = c.a.united (c.b);
        EXPECT_TRUE (same (join, c.join)) << join.x << "," << join.y << " " << join.w << "x" << join.h;
    }
}

TEST (NativeCanvas, TextIsMeasuredAndDrawnWithTheSystemsFontWhenNoFaceWasGiven)
{
    CanvasText text;
    // The font string is in CSS font shorthand; with no face added, the system's font measures the
    // text.
    const double width = text.measure ("400 10px \"IBM Plex Mono\",ui-monospace,monospace", "-12.5 dB");
    EXPECT_GT (width, 30.0);
    EXPECT_LT (width, 70.0);
    const auto font = CanvasText::parseFont ("500 9.5px \"IBM Plex Sans\",system-ui");
    EXPECT_EQ (font.weight, 500);
    EXPECT_DOUBLE_EQ (font.size, 9.5);
    // Families come out lower-cased and unquoted, in their order.
    EXPECT_EQ (font.families, (std::vector<std::string> { "ibm plex sans", "system-ui" }));

    CanvasSurface canvas;
    canvas.resize (60, 14);
    const double white[4] = { 255, 255, 255, 1 };
    canvas.setFillColour (white);
    // Drawn at x 2 with the baseline at y 11, left-aligned.
    canvas.fillText (text, "400 10px monospace", "−∞", 2, 11, "left", "alphabetic");
    int lit = 0;
    // Counts the pixels more than half opaque.
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 14; ++y)
            lit += pixel (canvas, x, y)[3] > 128;
    EXPECT_GT (lit, 5) << "both characters come from some font";
}

// The scene's script, run in its own context against the canvases.
struct Script
{
    // The members are declared text, failures, placed, script, so all of them exist before
    // SceneScript's constructor runs the source and may report through the host.
    explicit Script (const std::string& source, const std::string& entry = "scene")
        : script (source, entry, text, host())
    {
    }

    SceneScript::Host host()
    {
        SceneScript::Host h;
        // The host's callbacks capture this, so they write into this Script's own vectors.
        h.failed = [this] (const std::string& why) { failures.push_back (why); };
        h.place = [this] (const SceneScript::Placement& p) { placed.push_back (p); };
        return h;
    }

    CanvasText text;
    std::vector<std::string> failures;
    std::vector<SceneScript::Placement> placed;
    SceneScript script;
};

TEST (NativeScript, AScriptThatThrowsStopsOnceAndSaysWhy)
{
    Script broken ("throw new Error('no scene today');");
    // A throw while loading leaves the script stopped, with one failure naming the error.
    EXPECT_FALSE (broken.script.isRunning());
    ASSERT_EQ (broken.failures.size(), 1u);
    EXPECT_NE (broken.failures[0].find ("no scene today"), std::string::npos);

    Script later ("var scene = { frame(t) { throw new Error('bad frame ' + t); } };");
    ASSERT_TRUE (later.script.isRunning());
    // A frame that throws returns true and stops the script; a later frame adds no second failure.
    EXPECT_TRUE (later.script.frame ("1")) << "a scene that fails lets the page have the frame";
    EXPECT_FALSE (later.script.isRunning());
    later.script.frame ("2");
    EXPECT_EQ (later.failures.size(), 1u);
}

TEST (NativeScript, TheScenesAnswerAboutTheFrameAndWherePicturesGoReachTheHost)
{
    // frame answers whether t is "keep"; page places one new canvas under the name screen with its
    // rectangle, a shown flag and eight radii.
    Script s ("var scene = { frame(t) { return t === 'keep'; },"
              " page() { host.place('screen', host.createCanvas(), 10, 20, 300, 200, true, 22, 18, 22, 18, 22, 18, 22, 18); } };");
    EXPECT_TRUE (s.script.frame ("keep"));
    EXPECT_FALSE (s.script.frame ("drop"));
    s.script.page ("{}");
    ASSERT_EQ (s.placed.size(), 1u);
    EXPECT_EQ (s.placed[0].name, "screen");
    EXPECT_EQ (s.placed[0].w, 300);
    EXPECT_TRUE (s.placed[0].shown);
    EXPECT_DOUBLE_EQ (s.placed[0].radii[1], 18.0);
    // The id in the placement resolves to the canvas the script made.
    EXPECT_NE (s.script.canvas (s.placed[0].canvas), nullptr);
}

// A turn that never ends is ended at the limit, and the scenes beside it,
// which share its script machine and the helper's main thread, go on.
TEST (NativeScript, ATurnThatRunsForEverIsEndedAndTheOtherScenesGoOn)
{
    struct Case
    {
        const char* where;
        const char* source;
    };
    const Case cases[] = {
        { "loading the scene", "for (;;) {} var scene = {};" },
        { "frame", "var scene = { frame() { for (;;) {} } };" },
        { "frame", "var scene = { frame() { try { for (;;) {} } catch (e) {} return false; } };" },
        { "a timer", "var scene = { frame() { host.setTimeout(() => { for (;;) {} }, 0); } };" },
    };
    // Made once, before the cases, and asked after each one whether the shared machine still
    // answers.
    Script beside ("var scene = { frame(t) { return t === 'keep'; } };");
    for (const auto& c : cases)
    {
        Script s (c.source);
        s.script.frame ("1");
        // The main loop runs until a failure arrives, which also lets a timer the script set fire.
        while (s.failures.empty())
            g_main_context_iteration (nullptr, TRUE);
        ASSERT_EQ (s.failures.size(), 1u) << c.source;
        // rfind from 0 matches only at the start, so the failure must begin with where the turn
        // ran.
        EXPECT_EQ (s.failures[0].rfind (c.where, 0), 0u) << s.failures[0];
        EXPECT_NE (s.failures[0].find ("ran past"), std::string::npos) << s.failures[0];
        EXPECT_FALSE (s.script.isRunning());
        EXPECT_FALSE (beside.script.frame ("drop")) << "the scene beside still answers";
    }
}

TEST (NativeScript, AScriptThatMakesCanvasesWithoutEndIsHeldAtItsBound)
{
    // Asks for 5000 canvases in one turn.
    Script s ("var scene = { page() { for (let i = 0; i < 5000; i++) host.createCanvas(); } };");
    s.script.page ("{}");
    EXPECT_TRUE (s.script.isRunning());
    // Creation past the bound is refused without stopping the script: the count stops at
    // maxCanvases, and the id one past it resolves to nothing.
    EXPECT_EQ (s.script.canvasCount(), SceneScript::maxCanvases);
    EXPECT_EQ (s.script.canvas (int (SceneScript::maxCanvases) + 1), nullptr);
}
} // namespace
