// The fallback panel's Copy details on a real X server with a clipboard.
#include "tests/webview/XvfbSession.h"

#include "editor/bridge/WebViewFallback.h"

#include <gtest/gtest.h>

namespace
{
TEST (FallbackPanelEndToEnd, CopyDetailsPutsTheTextOnTheClipboardAndRestoresItsCaption)
{
    WebViewFallback panel (makeFallbackTexts ("the page failed to load", "line one\nline two"), [] {});
    panel.setSize (1200, 788);

    panel.copyDetailsButton.onClick();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "line one\nline two");
    EXPECT_EQ (panel.copyDetailsButton.getButtonText(), "Copied");

    // A second click a second later does not push back the first restore.
    pumpFor (1000);
    EXPECT_EQ (panel.copyDetailsButton.getButtonText(), "Copied");
    panel.copyDetailsButton.onClick();
    pumpFor (700);
    EXPECT_EQ (panel.copyDetailsButton.getButtonText(), "Copy details");
}
} // namespace
