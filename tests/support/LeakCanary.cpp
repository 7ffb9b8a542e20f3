// Uses the helper's drawing libraries as the helper does (fontconfig's
// configuration, FreeType, cairo, the script machine) and, given "leak",
// leaks a fontconfig pattern of its own as a dropped FcPatternDestroy would.
// LeakCanaryTest runs it under LeakSanitizer with the tests' suppressions.
#include "editor/webview/helper/CanvasSurface.h"
#include "editor/webview/helper/CanvasText.h"
#include "editor/webview/helper/SceneScript.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace
{
__attribute__ ((noinline)) void leakAPatternThroughFontconfig()
{
    FcPattern* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("monospace"));
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    // No FcPatternDestroy (pattern): the leak the canary is for.
}
} // namespace

int main (int argc, char** argv)
{
    CanvasText text;
    CanvasSurface canvas;
    canvas.resize (60, 14);
    const double white[4] = { 255, 255, 255, 1 };
    canvas.setFillColour (white);
    canvas.fillText (text, "400 10px monospace", "−∞ dB", 2, 11, "left", "alphabetic");
    {
        SceneScript scene ("var scene = { frame(t) { return JSON.parse(t).fresh === true; } };", "scene", text, {});
        scene.frame ("{\"fresh\":true}");
    }
    if (argc > 1 && std::strcmp (argv[1], "leak") == 0)
        leakAPatternThroughFontconfig();
    return 0;
}
