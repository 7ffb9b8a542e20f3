// The real page in the real editor under Xvfb: the Console page shows with
// its knobs, a knob turned on the page moves the processor's parameter, and
// a host change of a parameter moves the page's knob. A script added to the
// page plays the user and answers through a parameter of its own.
#include "tests/page/DrivenPage.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

namespace
{
constexpr int timeoutMs = hangGuardMs;

// Runs before the page's own script. Once the Console page has its knobs and
// has taken a frame (the native side sends the first one after what it
// restores, so the store holds the host's values), ArrowUp on the Crunch knob;
// then, when the Mix knob reads 30%, sets Dither to 1 as the answer.
const char* const driver = R"(<script>
window.addEventListener("load", async () => {
  const send = (m) => window.__JUCE__.backend.emitEvent("vxToNative", m);
  let frames = 0;
  window.__JUCE__.backend.addEventListener("quillmereFrame", () => { frames += 1; });
  await waitFor(() => frames > 0 && document.querySelectorAll(".quillmere .page-console .knob").length >= 7
    && document.querySelector(".quillmere .pl-name").textContent !== "");
  const knob = document.querySelector('.mac .knob[data-k="crunch"]');
  knob.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true, cancelable: true }));
  await waitFor(() => document.querySelector('.fk.mix .val').textContent === "30%");
  send({ type: "params", p: { dither: 1 } });
  send({ type: "hostParam", values: { dither: 1 } });
});
</script>)";

struct ScreenSample
{
    size_t colours = 0;
    size_t panelPixels = 0;
};

// Every fourth pixel of the X screen: how many colours, and how many carry
// the console skin's panel colour (#DDD9D1).
ScreenSample sampleScreen()
{
    ScreenSample sample;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return sample;
    const Window root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    if (XImage* image = XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
    {
        std::set<unsigned long> seen;
        for (int y = 0; y < attributes.height; y += 4)
        {
            for (int x = 0; x < attributes.width; x += 4)
            {
                const unsigned long pixel = XGetPixel (image, x, y) & 0xffffffUL;
                seen.insert (pixel);
                if (pixel == 0xDDD9D1UL)
                    ++sample.panelPixels;
            }
        }
        sample.colours = seen.size();
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return sample;
}

TEST (PageEndToEnd, ConsolePageShowsAndKnobsFollowBothWays)
{
    QuillmereProcessor processor;
    auto* crunch = processor.apvts.getParameter ("crunch");
    auto* mix = processor.apvts.getParameter ("mix");
    auto* dither = processor.apvts.getParameter ("dither");
    const float startCrunch = crunch->getValue();
    ASSERT_LT (dither->getValue(), 0.5f);

    QuillmereEditor::setResourceLookup (drivenPage (driver));
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // ArrowUp adds one step of 0.05 to the page's value, which the host then holds.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (crunch->getValue() - (startCrunch + 0.05f)) < 1e-4f; }, timeoutMs))
        << crunch->getValue();

    // The front panel (512 x 470 design pixels) shows in the skin's panel colour.
    ScreenSample sample;
    EXPECT_TRUE (pumpUntil ([&] {
        sample = sampleScreen();
        return sample.colours > 50 && sample.panelPixels > 4000;
    },
                            timeoutMs))
        << sample.colours << " colours, " << sample.panelPixels << " panel pixels";

    mix->setValueNotifyingHost (0.3f);
    EXPECT_TRUE (pumpUntil ([&] { return dither->getValue() > 0.99f; }, timeoutMs));

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
} // namespace
