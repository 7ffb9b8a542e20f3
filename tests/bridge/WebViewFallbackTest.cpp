/*
 * Tests the panel shown when the web view cannot run, along with the text it shows. They cover the
 * diagnostics text built from a DiagnosticsInfo, the system line from describeSystem, and the body
 * text for an engine that never started or one that stopped. They also check the layout computed
 * at given sizes, the support texts, and the Try again callback. Try again posts its callback, so
 * the last test calls pumpMessages to let it run.
 */
#include "editor/bridge/Diagnostics.h"
#include "editor/bridge/WebViewFallback.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// The expected strings hold escaped UTF-8 bytes; building the juce::String through
// CharPointer_UTF8 reads them as UTF-8, so they compare equal to the text the code under test
// builds.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

TEST (DiagnosticsTest, PanelForcedAtConstruction)
{
    DiagnosticsInfo info;
    info.reason = "forced by QUILLMERE_FORCE_FALLBACK";
    info.runtimeVersion = "2.50.6";
    info.format = "VST3";
    info.host = "Unknown";
    info.system = "Linux";
    info.sampleRate = 44100.0;

    // With only these fields set, the text shows "Resources served: 0" and the hidden,
    // no-native-window line, and has no Load error or Probe line. The 44100.0 rate is printed
    // without decimals.
    EXPECT_EQ (buildDiagnostics (info),
               utf8 ("QUILLMERE 1.0.0 \xe2\x80\x94 interface did not start\n"
                     "What we saw: forced by QUILLMERE_FORCE_FALLBACK\n"
                     "Resources served: 0\n"
                     "Window: hidden \xc2\xb7 no native window\n"
                     "WebKitGTK runtime: 2.50.6\n"
                     "Format: VST3\n"
                     "Host: Unknown\n"
                     "System: Linux\n"
                     "Sample rate: 44100"));
}

TEST (DiagnosticsTest, OptionalLinesAndMissingRuntime)
{
    DiagnosticsInfo info;
    info.reason = "the page failed to load";
    info.loadError = "connection reset";
    info.resourcesServed = 12;
    info.showing = true;
    info.hasNativeWindow = true;
    info.rebuiltOnce = true;
    info.runtimeCode = 0x2;
    info.probeStarted = true;
    info.probeEnvironment = "ok";
    info.probeView = "failed 0x00000001";
    info.sampleRate = 48000.0;

    juce::StringArray lines;
    // addLines splits on newlines, so the index checks rely on line order: the Load error line
    // sits at index 2 and pushes every later line down one place.
    lines.addLines (buildDiagnostics (info));
    EXPECT_EQ (lines[2], "Load error: connection reset");
    EXPECT_EQ (lines[3], "Resources served: 12");
    EXPECT_EQ (lines[4], utf8 ("Window: on screen \xc2\xb7 attached \xc2\xb7 web view rebuilt once"));
    // With no runtimeVersion but a runtimeCode of 0x2, the runtime line reads "not found" with the
    // code in hex.
    EXPECT_EQ (lines[5], "WebKitGTK runtime: not found (0x2)");
    EXPECT_EQ (lines[6], utf8 ("Probe: environment ok \xc2\xb7 view failed 0x00000001"));
    EXPECT_EQ (lines[lines.size() - 1], "Sample rate: 48000");

    // How far the page got is part of what the probe saw.
    info.pageState = "page never requested";
    lines.clearQuick();
    lines.addLines (buildDiagnostics (info));
    // pageState adds a third part to the Probe line, after the environment and view parts.
    EXPECT_EQ (lines[6], utf8 ("Probe: environment ok \xc2\xb7 view failed 0x00000001 \xc2\xb7 page never requested"));

    // An engine that ran and then stopped says so.
    info.engineStopped = true;
    lines.clearQuick();
    lines.addLines (buildDiagnostics (info));
    // engineStopped changes only the end of the heading, from "did not start" to "stopped".
    EXPECT_EQ (lines[0], utf8 ("QUILLMERE 1.0.0 \xe2\x80\x94 interface stopped"));

    // The panel never waits for the runtime's answer.
    info.runtimePending = true;
    lines.clearQuick();
    lines.addLines (buildDiagnostics (info));
    // runtimePending takes precedence over the not-found text even though runtimeCode is still
    // set.
    EXPECT_EQ (lines[5], "WebKitGTK runtime: not known yet");
}

TEST (DiagnosticsTest, SystemLineLeavesNoEmptyPart)
{
    struct Case
    {
        const char* os;
        const char* device;
        const char* cpu;
        int cores;
        const char* line;
    };
    // The second case drops an empty cpu along with its separator. In the third, the device sits
    // between os and cores, and a cpu given as "x" is left out.
    for (auto c : { Case { "Linux", "", "AMD EPYC 7B13", 8, "Linux \xc2\xb7 AMD EPYC 7B13 \xc2\xb7 8 cores" },
                    Case { "Linux", "", "", 8, "Linux \xc2\xb7 8 cores" },
                    Case { "Linux", "Desktop", "x", 4, "Linux \xc2\xb7 Desktop \xc2\xb7 4 cores" } })
        EXPECT_EQ (describeSystem (c.os, c.device, c.cpu, c.cores), utf8 (c.line));

    // The call with defaults has no fixed text here, so only the rule is checked: no empty part
    // between two separators.
    EXPECT_FALSE (describeSystem().contains (utf8 ("\xc2\xb7  \xc2\xb7")));
}

// An engine that never started and one that ran and then stopped are told
// apart, and the advice is for this platform's engine.
TEST (WebViewFallbackTest, BodySaysWhatHappenedToTheEngineAndWhatHelpsHere)
{
    struct Case
    {
        bool stopped;
        const char* happened;
        const char* firstHelp;
        const char* lastHelp;
    };
    // Only the sentence ending index 0 and the first and last help bullets differ between the two
    // cases. The shared bullets at indices 6 and 7 are checked once per case.
    for (auto c : { Case { false, "That engine didn't start here, so there is nothing to show.",
                           "Install any pending system updates, then reopen the plugin.",
                           "Close and reopen the plugin window, or press Try again." },
                    Case { true, "That engine started here, then stopped, so there is nothing to show.",
                           "Press Try again: the engine starts afresh.", "Close and reopen the plugin window." } })
    {
        SCOPED_TRACE (c.stopped ? "stopped" : "did not start");
        const auto body = fallbackBodyText ("QUILLMERE", c.stopped);
        juce::StringArray lines;
        lines.addLines (body);
        // ASSERT rather than EXPECT stops the case here, so the indexing below never runs past the
        // end of a shorter body.
        ASSERT_EQ (lines.size(), 11);
        EXPECT_TRUE (lines[0].startsWith ("QUILLMERE draws its controls in a web view"));
        EXPECT_TRUE (lines[0].endsWith (c.happened));
        EXPECT_EQ (lines[1], "");
        EXPECT_EQ (lines[4], "What usually fixes it:");
        EXPECT_EQ (lines[5], utf8 ("    \xe2\x80\xa2 ") + c.firstHelp);
        EXPECT_TRUE (lines[6].contains ("WebKitGTK") && lines[6].contains ("libwebkit2gtk-4.1-0"));
        EXPECT_EQ (lines[7], utf8 ("    \xe2\x80\xa2 Try the standalone QUILLMERE app \xe2\x80\x94 if that draws, it's this host."));
        EXPECT_EQ (lines[8], utf8 ("    \xe2\x80\xa2 ") + c.lastHelp);
        EXPECT_EQ (lines[10], utf8 ("Still stuck? Press Copy details and send it to us \xe2\x80\x94 it tells us exactly where this stopped."));
        // The advice must name nothing of another platform's engine or browser.
        EXPECT_FALSE (body.contains ("Mac") || body.contains ("Safari"));
    }
}

TEST (WebViewFallbackTest, LayoutWithinTheEditorLimits)
{
    // The empty lambda is still a callback, so Try again stays visible, unlike the nullptr case
    // below.
    WebViewFallback panel (makeFallbackTexts ("why", "details"), [] {});
    panel.setSize (1200, 788);

    EXPECT_EQ ((int) panel.getTitleFont().getHeight(), 28);
    EXPECT_EQ (panel.getBodyFont().getHeight(), 15.0f);

    // At 1200x788 the title area starts 56 in and is 620 by 36. The body sits 14 below it, and the
    // 34-high button row sits 22 below the body.
    const auto layout = panel.computeLayout();
    EXPECT_EQ (layout.titleArea.getX(), 56);
    EXPECT_EQ (layout.titleArea.getWidth(), 620);
    EXPECT_EQ (layout.titleArea.getHeight(), 36);
    EXPECT_EQ (layout.bodyArea.getY(), layout.titleArea.getBottom() + 14);
    EXPECT_EQ (layout.buttonRow.getY(), layout.bodyArea.getBottom() + 22);
    EXPECT_EQ (layout.buttonRow.getHeight(), 34);
    // The block is centred vertically.
    EXPECT_NEAR (layout.titleArea.getY() - 56, 788 - 56 - layout.buttonRow.getBottom(), 1);

    // Buttons: a quarter of the row each, limited to 150, 10 apart.
    EXPECT_EQ (panel.tryAgainButton.getBounds(), juce::Rectangle<int> (56, layout.buttonRow.getY(), 150, 34));
    // Each button is 150 wide with a gap of 10: 56 + 150 + 10 = 216 for Copy details, and 216 +
    // 150 + 10 = 376 for Get help.
    EXPECT_EQ (panel.copyDetailsButton.getX(), 216);
    EXPECT_EQ (panel.getHelpButton.getX(), 376);
}

TEST (WebViewFallbackTest, SmallPanelsAndHiddenTryAgain)
{
    // A null callback hides Try again from construction, before any size is set.
    WebViewFallback panel (makeFallbackTexts ("why", "details"), nullptr);
    EXPECT_FALSE (panel.tryAgainButton.isVisible());
    // At size 0 every area must come out empty, not negative.
    panel.setSize (0, 0);
    const auto layout = panel.computeLayout();
    EXPECT_TRUE (layout.titleArea.isEmpty());
    EXPECT_TRUE (layout.bodyArea.isEmpty());
    EXPECT_TRUE (layout.buttonRow.isEmpty());

    panel.setSize (900, 598);
    // With Try again hidden, Copy details takes the first slot of the button row.
    EXPECT_EQ (panel.copyDetailsButton.getX(), panel.computeLayout().buttonRow.getX());
    // At 900x598 the body font shrinks below the 15 used at 1200x788; the float is compared
    // exactly.
    EXPECT_EQ (panel.getBodyFont().getHeight(), 14.238095f);
}

TEST (WebViewFallbackTest, TextsForTheSupportPage)
{
    const auto texts = makeFallbackTexts ("why", "details");
    EXPECT_EQ (texts.productName, "QUILLMERE");
    EXPECT_EQ (texts.version, "1.0.0");
    EXPECT_TRUE (texts.supportUrl.startsWith ("https://"));
    EXPECT_TRUE (texts.supportUrl.endsWith ("/support/quillmere/"));
}

// Try again deletes the panel, so it runs once the click has returned, and
// never for a panel that is already gone.
TEST (WebViewFallbackTest, TryAgainRunsAfterTheClickAndNotForADeletedPanel)
{
    int runs = 0;
    std::unique_ptr<WebViewFallback> panel;
    // The callback resets the panel that owns the button. onClick only posts it, so nothing runs
    // until pumpMessages lets the posted call through.
    panel = std::make_unique<WebViewFallback> (makeFallbackTexts ("why", ""), [&] { ++runs; panel.reset(); });

    panel->tryAgainButton.onClick();
    EXPECT_EQ (runs, 0);
    EXPECT_NE (panel, nullptr);
    pumpMessages (50);
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (panel, nullptr);

    // Here the panel is reset before the pump, so the pending call must find it gone and not run,
    // and runs stays at 1.
    panel = std::make_unique<WebViewFallback> (makeFallbackTexts ("why", ""), [&] { ++runs; });
    panel->tryAgainButton.onClick();
    panel.reset();
    pumpMessages (50);
    EXPECT_EQ (runs, 1);
}
} // namespace
