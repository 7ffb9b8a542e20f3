#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// What one view of the helper hears from it: a shown web view, or the page
// loaded ahead for the next one. Message thread only.
class HelperView
{
public:
    virtual ~HelperView() = default;

    virtual void handleViewOpened (std::uint32_t windowId) = 0;
    virtual void handleResourceRequest (std::uint32_t requestId, const juce::String& path) = 0;
    virtual void handleNavigate (std::uint32_t decisionId, const juce::String& url) = 0;
    virtual void handlePageMessage (std::string json) = 0;
    virtual void handlePageShown() = 0;
    virtual void handleLoadFailed (const juce::String& text) = 0;
    virtual void handlePageLost (const juce::String& text) = 0;
    virtual void handleBackground (const juce::String& text) = 0;
    virtual void handleConnectionLost (const juce::String& reason) = 0;
};
