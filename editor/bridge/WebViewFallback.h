#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct FallbackTexts
{
    juce::String productName;
    juce::String version;
    juce::String supportUrl;
    juce::String reason;
    juce::String details;
    bool engineStopped = false; // the engine ran, then stopped (rather than never started)
};

struct FallbackLayout
{
    juce::Rectangle<int> titleArea;
    juce::Rectangle<int> bodyArea;
    juce::Rectangle<int> buttonRow;
};

// The plain panel that covers the editor when the page cannot start: what
// happened, what usually helps, and the diagnostics for the maker's support.
class WebViewFallback : public juce::Component
{
public:
    WebViewFallback (FallbackTexts texts, std::function<void()> onTryAgain);
    ~WebViewFallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    FallbackLayout computeLayout() const;
    juce::Font getTitleFont() const;
    juce::Font getBodyFont() const;
    juce::TextLayout createBodyLayout (float width) const;

    const FallbackTexts texts;
    const juce::String body;
    const std::function<void()> onTryAgain;

    juce::TextButton tryAgainButton { "Try again" };
    juce::TextButton copyDetailsButton { "Copy details" };
    juce::TextButton getHelpButton { "Get help" };

    static constexpr juce::uint32 backgroundColour = 0xff0b0d12;
    static constexpr juce::uint32 titleColour = 0xffe2a33c;
    static constexpr juce::uint32 bodyColour = 0xffe8e0d5;
    static constexpr juce::uint32 reasonColour = 0xff6b6257;
    static constexpr juce::uint32 buttonFaceColour = 0xff1a1d23;
    static constexpr int copiedCaptionMs = 1500;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewFallback)
};

// The explanation shown under the title, for a product name: what happened
// to the web engine, and what helps on this platform.
juce::String fallbackBodyText (const juce::String& productName, bool engineStopped = false);

// The texts showFallback gives a new panel: product, version, support page.
FallbackTexts makeFallbackTexts (const juce::String& reason, const juce::String& details, bool engineStopped = false);
