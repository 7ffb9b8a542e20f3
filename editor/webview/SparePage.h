#pragma once

#include "HelperView.h"
#include "WebResource.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HelperConnection;

// What a page loaded ahead must be to stand in for a view's own.
struct SparePageKind
{
    juce::String key; // views of one key serve the same pages the same way
    juce::String url;
    // Serves the page while no view has it yet: it must not depend on any one view.
    AsyncWebResourceProvider provider;
    // True for the page message {eventId, payload} by which the page says it
    // has started.
    std::function<bool (const juce::var& message)> isReady;
};

// A page loaded in the helper ahead of need, unseen: the next view that opens
// takes it over and shows a page that has started already. Until then its
// messages are not heard, except the one that says it has started, which is
// kept for the view that takes it. It rests (hidden) once started.
// Owned by the connection. Message thread only.
class SparePage : private HelperView
{
public:
    // Laid out at the size of the view that will take it, as far as known.
    SparePage (HelperConnection& connection, SparePageKind kind, juce::Colour background, juce::Point<int> size);
    ~SparePage() override;

    bool fits (const juce::String& key, const juce::String& url) const;
    bool fits (const juce::String& key, const juce::String& url, juce::Point<int> size) const;
    const SparePageKind& getKind() const { return kind; }
    bool isLost() const { return lost; }
    bool hasStarted() const { return startMessage.has_value(); }

    // Started, and waiting on nothing from the plug-in side.
    bool isSettled() const { return hasStarted() && unanswered->load() == 0; }

    // What a view takes over with the page.
    struct Handover
    {
        std::uint32_t viewId = 0;
        std::uint32_t windowId = 0;       // 0 until the helper has opened it
        std::optional<juce::var> started; // the message that said so, when it came
    };

    // The page is the view's from now on; this object is left with nothing.
    Handover handOver();

private:
    void handleViewOpened (std::uint32_t windowId) override;
    void handleResourceRequest (std::uint32_t requestId, const juce::String& path) override;
    void handleNavigate (std::uint32_t decisionId, const juce::String& url) override;
    void handlePageMessage (std::string json) override;
    void handlePageShown() override {}
    void handleLoadFailed (const juce::String&) override { lost = true; }
    void handlePageLost (const juce::String&) override { lost = true; }
    void handleBackground (const juce::String&) override {}
    void handleConnectionLost (const juce::String&) override { lost = true; }

    HelperConnection& connection;
    const SparePageKind kind;
    const juce::Point<int> size;
    std::uint32_t viewId = 0;
    std::uint32_t windowId = 0;
    std::optional<juce::var> startMessage;
    // Requests not yet answered; shared with their responders, which may
    // answer on another thread and after this page is gone.
    std::shared_ptr<std::atomic<int>> unanswered = std::make_shared<std::atomic<int>> (0);
    bool lost = false;
};
