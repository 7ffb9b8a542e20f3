/*
 * Builds and draws the plain panel that stands in for the web view when its engine did not start
 * or stopped: a title, a body whose wording depends on engineStopped, an optional reason footer
 * and up to three buttons. Both paint and resized take their geometry from computeLayout, which
 * measures the body with the same createBodyLayout that paint draws, so the button row sits under
 * the text actually drawn. Font sizes follow the panel's height within fixed bounds, and the
 * layout is recomputed on every paint and resize rather than cached.
 */
#include "WebViewFallback.h"

#include "BridgeSettings.h"
#include "ExternalOpener.h"

juce::String fallbackBodyText (const juce::String& productName, bool engineStopped)
{
    // The literals below carry UTF-8 escape bytes, so they are wrapped as CharPointer_UTF8 to make
    // juce::String read them as UTF-8.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const auto bullet = utf8 ("    \xe2\x80\xa2 ");

    // The engine here is WebKitGTK, which the system's package manager installs and updates.
    const juce::String whatHappened = engineStopped ? "That engine started here, then stopped, so there is nothing to show."
                                                    : "That engine didn't start here, so there is nothing to show.";
    // Each help line has two wordings: one for an engine that ran and then stopped, one for an
    // engine that never started.
    const juce::String firstHelp = engineStopped ? "Press Try again: the engine starts afresh."
                                                 : "Install any pending system updates, then reopen the plugin.";
    const juce::String secondHelp = engineStopped ? "If it keeps stopping, install any pending system updates. On Linux this engine is"
                                                    " WebKitGTK (the package libwebkit2gtk-4.1-0 on Debian and Ubuntu)."
                                                  : "On Linux this engine is WebKitGTK: check that its package (libwebkit2gtk-4.1-0 on"
                                                    " Debian and Ubuntu) is installed and up to date.";
    const juce::String lastHelp = engineStopped ? "Close and reopen the plugin window."
                                                : "Close and reopen the plugin window, or press Try again.";

    // The body's order is fixed: intro and what happened, the note that audio keeps running, four
    // help lines each led by `bullet`, then the pointer to Copy details; blank lines separate the
    // paragraphs.
    return productName + " draws its controls in a web view, using the web engine built into your system. " + whatHappened
           + "\n\n"
           + utf8 ("Your audio is still being processed. The sound engine is separate from this window, so the plugin keeps"
                   " working on the track \xe2\x80\x94 you just can't see or change the controls.\n\n")
           + "What usually fixes it:\n" + bullet + firstHelp + "\n" + bullet + secondHelp + "\n" + bullet + "Try the standalone "
           + productName + utf8 (" app \xe2\x80\x94 if that draws, it's this host.\n") + bullet + lastHelp + "\n\n"
           + utf8 ("Still stuck? Press Copy details and send it to us \xe2\x80\x94 it tells us exactly where this stopped.");
}

// body is built from texts.productName in the initialiser list, which works because texts is
// declared before body in the class.
WebViewFallback::WebViewFallback (FallbackTexts textsIn, std::function<void()> tryAgain)
    : texts (std::move (textsIn)),
      body (fallbackBodyText (texts.productName, texts.engineStopped)),
      onTryAgain (std::move (tryAgain))
{
    // Screen readers get what the panel paints.
    setOpaque (true);
    // The same title string is built again in paint; a change to one must be made to both.
    setTitle (texts.productName + " can't draw its interface");
    setDescription (texts.reason);

    for (auto* button : { &tryAgainButton, &copyDetailsButton, &getHelpButton })
    {
        addAndMakeVisible (*button);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (buttonFaceColour));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (titleColour));
    }
    // resized checks this visibility to leave out the Try again slot, so a panel without a
    // callback never shows the button.
    tryAgainButton.setVisible (onTryAgain != nullptr);

    // Try again deletes this panel: run it after the click has unwound, on a
    // copy of the function, and only while the panel still exists.
    tryAgainButton.onClick = [this] {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<WebViewFallback> (this), run = onTryAgain] {
            if (safe != nullptr && run != nullptr)
                run();
        });
    };

    copyDetailsButton.onClick = [this] {
        juce::SystemClipboard::copyTextToClipboard (texts.details);
        copyDetailsButton.setButtonText ("Copied");
        // Each click starts its own timer, so after a second click the first timer still restores
        // the caption 1500 ms after the first click; the SafePointer skips a panel deleted
        // meanwhile.
        juce::Timer::callAfterDelay (copiedCaptionMs, [safe = juce::Component::SafePointer<WebViewFallback> (this)] {
            if (safe != nullptr)
                safe->copyDetailsButton.setButtonText ("Copy details");
        });
    };

    getHelpButton.onClick = [this] { openHttpsAddress (texts.supportUrl); };
}

WebViewFallback::~WebViewFallback() = default;

juce::Font WebViewFallback::getTitleFont() const
{
    // Height divided by 20, held to 17..28: a 400-pixel panel gets 20, a 700-pixel one 35, clamped
    // to 28.
    return juce::Font (juce::jlimit (17.0f, 28.0f, (float) getHeight() / 20.0f), juce::Font::bold);
}

juce::Font WebViewFallback::getBodyFont() const
{
    // Height divided by 42, held to 12..15: 400 pixels gives 9.5, raised to 12.
    return juce::Font (juce::jlimit (12.0f, 15.0f, (float) getHeight() / 42.0f), juce::Font::plain);
}

juce::TextLayout WebViewFallback::createBodyLayout (float width) const
{
    juce::AttributedString text;
    text.append (body, getBodyFont(), juce::Colour (bodyColour));
    text.setLineSpacing (3.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (text, width);
    return layout;
}

FallbackLayout WebViewFallback::computeLayout() const
{
    const int margin = juce::jlimit (20, 56, getWidth() / 14);
    const auto area = getLocalBounds().reduced (margin);

    const int contentWidth = juce::jmin (area.getWidth(), 620);
    const int titleHeight = (int) getTitleFont().getHeight();
    // The body is measured at contentWidth with word wrap, so its height grows as the panel
    // narrows.
    const int bodyHeight = (int) createBodyLayout ((float) contentWidth).getHeight();
    // The 80 covers the fixed gaps and the 34-pixel button row that are cut from the block below.
    const int blockHeight = bodyHeight + titleHeight + 80;
    // The block is centred vertically; when it is taller than the area, jmax keeps its top at the
    // area's top.
    const int top = area.getY() + juce::jmax (0, (area.getHeight() - blockHeight) / 2);

    // A block taller than the area is cut to it; bodyArea then takes what remains after the 56
    // pixels reserved for the gap and buttons, so the button row stays inside the block.
    juce::Rectangle<int> block (margin, top, contentWidth, juce::jmin (area.getHeight(), blockHeight));

    FallbackLayout layout;
    layout.titleArea = block.removeFromTop (titleHeight + 8);
    block.removeFromTop (14);
    layout.bodyArea = block.removeFromTop (juce::jmax (0, block.getHeight() - 56));
    block.removeFromTop (22);
    layout.buttonRow = block.removeFromTop (34);
    return layout;
}

void WebViewFallback::paint (juce::Graphics& g)
{
    // setOpaque(true) promises every pixel is painted, so the whole panel is filled first.
    g.fillAll (juce::Colour (backgroundColour));
    const auto layout = computeLayout();

    g.setColour (juce::Colour (titleColour));
    g.setFont (getTitleFont());
    g.drawText (texts.productName + " can't draw its interface", layout.titleArea.toFloat(),
                juce::Justification::topLeft, true);

    createBodyLayout ((float) layout.bodyArea.getWidth()).draw (g, layout.bodyArea.toFloat());

    // The reason appears in an 11-point line along the bottom right, 16 pixels in from the edges,
    // only when one was given.
    if (texts.reason.isNotEmpty())
    {
        auto footer = getLocalBounds().reduced (16);
        g.setColour (juce::Colour (reasonColour));
        g.setFont (juce::Font (11.0f));
        g.drawText (texts.reason, footer.removeFromBottom (16).toFloat(),
                    juce::Justification::bottomRight, true);
    }
}

void WebViewFallback::resized()
{
    auto row = computeLayout().buttonRow;
    // A quarter of the row, held to 90..150: a 620-pixel row gives 155, clamped to 150.
    const int buttonWidth = juce::jlimit (90, 150, row.getWidth() / 4);

    if (tryAgainButton.isVisible())
    {
        tryAgainButton.setBounds (row.removeFromLeft (buttonWidth));
        row.removeFromLeft (10);
    }
    copyDetailsButton.setBounds (row.removeFromLeft (buttonWidth));
    row.removeFromLeft (10);
    getHelpButton.setBounds (row.removeFromLeft (buttonWidth));
}

FallbackTexts makeFallbackTexts (const juce::String& reason, const juce::String& details, bool engineStopped)
{
    // Product name, version and support address are fixed here; only reason, details and
    // engineStopped come from the caller.
    return { "QUILLMERE", "1.0.0", QUILLMERE_SUPPORT_URL, reason, details, engineStopped };
}
