// What the editor's window shows while it opens, read back from the X server
// frame by frame: only the page's background colour until the page appears
// whole, with its fonts, in one frame.
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "editor/webview/HelperConnection.h"
#include "editor/webview/X11Support.h"
#include "page/resources/NamedResources.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace
{
// One picture of a window, its children included.
struct Shot
{
    int width = 0, height = 0;
    std::vector<juce::uint32> pixels;

    juce::uint32 at (int x, int y) const { return pixels[size_t (y * width + x)]; }
};

Shot grab (Display* display, unsigned long window, int width, int height)
{
    Shot shot;
    if (auto* image = XGetImage (display, (Window) window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        shot.width = width;
        shot.height = height;
        shot.pixels.resize (size_t (width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                shot.pixels[size_t (y * width + x)] = juce::uint32 (XGetPixel (image, x, y)) & 0xffffffu;
        XDestroyImage (image);
    }
    return shot;
}

// JUCE's resize corner, which the editor draws itself, lies in the bottom right.
constexpr int cornerSize = 24;

bool showsOnly (const Shot& shot, juce::uint32 colour)
{
    for (int y = 0; y < shot.height; y += 3)
        for (int x = 0; x < shot.width; x += 3)
            if (shot.at (x, y) != colour && (x < shot.width - cornerSize || y < shot.height - cornerSize))
                return false;
    return true;
}

bool sameIn (const Shot& a, const Shot& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.at (x, y) != b.at (x, y))
                return false;
    return true;
}

// The header's band: the wordmark, the preset name and the tools, drawn in
// the page's own fonts and still once the page is up.
const juce::Rectangle<int> header { 0, 0, 1200, 44 };

// The distinct pictures the editor's window showed from its first until its
// page has been drawn and its header has stayed the same for a while.
std::vector<Shot> watchOpening (QuillmereEditor& editor)
{
    std::vector<Shot> seen;
    auto* display = XOpenDisplay (nullptr);
    int unchanged = 0;

    pumpUntil ([&] {
        auto* peer = editor.getPeer();
        if (peer == nullptr || ! isWindowViewable ((unsigned long) peer->getNativeHandle()))
            return false;

        auto shot = grab (display, (unsigned long) peer->getNativeHandle(), editor.getWidth(), editor.getHeight());
        if (shot.pixels.empty())
            return false;

        if (! seen.empty() && seen.back().width == shot.width && seen.back().pixels == shot.pixels)
            return false;

        const bool headerStill = ! seen.empty() && seen.back().width == shot.width && sameIn (seen.back(), shot, header);
        unchanged = editor.pageReady && headerStill ? unchanged + 1 : 0;
        seen.push_back (std::move (shot));
        return unchanged >= 20;
    },
               hangGuardMs);

    XCloseDisplay (display);
    return seen;
}

// With QUILLMERE_TEST_PICTURES naming a folder, what a failing opening showed
// is kept there to be looked at.
void keepPictures (const std::vector<Shot>& seen)
{
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("QUILLMERE_TEST_PICTURES", {}));
    if (folder == juce::File() || ! folder.createDirectory())
        return;

    static int opening = 0;
    ++opening;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        juce::Image picture (juce::Image::RGB, seen[i].width, seen[i].height, false);
        for (int y = 0; y < seen[i].height; ++y)
            for (int x = 0; x < seen[i].width; ++x)
                picture.setPixelAt (x, y, juce::Colour (0xff000000u | seen[i].at (x, y)));

        auto file = folder.getChildFile ("opening" + juce::String (opening) + "-" + juce::String ((int) i) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
}

void expectBackgroundThenWholePage (const std::vector<Shot>& seen, juce::uint32 background)
{
    ASSERT_GE (seen.size(), 2u);
    size_t first = 0;
    while (first < seen.size() && showsOnly (seen[first], background))
        ++first;

    ASSERT_LT (first, seen.size()) << "the page never appeared";
    const bool whole = sameIn (seen[first], seen.back(), header);
    EXPECT_TRUE (whole) << "picture " << first << " of " << seen.size() << " showed the page before it was whole";

    if (! whole)
        keepPictures (seen);
}

bool embedsTheBuiltPage()
{
    int size = 0;
    const char* markup = PageResources::getNamedResource ("plugin_html", size);
    return markup != nullptr && ! juce::String::fromUTF8 (markup, size).contains ("was not built");
}

// Marks the tour seen in the page's storage, and says so as the page's state.
const char* const markTourSeen = "localStorage.setItem('quillmere.tour.seen', '1');"
                                 "window.__JUCE__.backend.emitEvent('vxToNative', { type: 'uiState', json: 'tour seen' });";

std::unique_ptr<QuillmereEditor> openEditor (QuillmereProcessor& processor)
{
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

void closeEditor (std::unique_ptr<QuillmereEditor>& editor)
{
    editor->removeFromDesktop();
    editor.reset();
}

void waitForNoHelper()
{
    pumpUntil ([] { return HelperConnection::getRunningProcessId() == 0 && helperChildren().empty(); }, hangGuardMs);
}
} // namespace

TEST (EditorOpening, ShowsOnlyTheBackgroundUntilThePageIsDrawnWholeWithItsFonts)
{
    if (! embedsTheBuiltPage())
        GTEST_SKIP() << "this build embeds the placeholder page (QUILLMERE_PAGE off)";

    QuillmereEditor::setResourceLookup ({});
    QuillmereProcessor processor;

    // A returning user: the tour, which covers the page a moment after it
    // opens, was seen in an earlier session.
    {
        auto editor = openEditor (processor);
        ASSERT_TRUE (pumpUntil ([&] { return editor->pageReady; }, hangGuardMs));
        editor->webView->evaluateJavascript (markTourSeen);
        ASSERT_TRUE (pumpUntil ([&] { return processor.getUiState() == "tour seen"; }, hangGuardMs));
        closeEditor (editor);
    }
    waitForNoHelper();

    // Cold: the helper and its web process start for this editor.
    auto editor = openEditor (processor);
    const auto background = editor->webView->getBackgroundColour().getARGB() & 0xffffffu;
    expectBackgroundThenWholePage (watchOpening (*editor), background);
    ASSERT_FALSE (editor->webView->showsAdoptedPage());

    // Warm: the window closed and opened again takes over the page loaded
    // ahead (and does not open over the one before, whose picture would
    // show through until the new window is first drawn).
    ASSERT_TRUE (pumpUntil ([] { return HelperConnection::getRunning()->hasStartedSparePage(); }, hangGuardMs));
    const int warmTime = HelperConnection::getWarmTimeMs();
    HelperConnection::setWarmTimeForTesting (60000);
    closeEditor (editor);

    editor = openEditor (processor);
    expectBackgroundThenWholePage (watchOpening (*editor), background);
    EXPECT_TRUE (editor->webView->showsAdoptedPage());

    HelperConnection::setWarmTimeForTesting (warmTime);
    closeEditor (editor);
}
