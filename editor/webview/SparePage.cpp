/*
 * Keeps one page loading in the helper before any view needs it. The constructor registers a view
 * and asks for the URL; the handlers answer resource requests through the kind's provider, allow
 * navigation, and watch page messages for the one isReady accepts, which is stored and hides the
 * page. handOver passes on the view id, the window id and that message, and empties this object.
 */
#include "SparePage.h"

#include "HelperConnection.h"
#include "JsonText.h"

SparePage::SparePage (HelperConnection& c, SparePageKind k, juce::Colour background, juce::Point<int> sizeIn)
    : connection (c), kind (std::move (k)), size (sizeIn)
{
    viewId = connection.addView (*this, background, size, false);

    wire::Message m;
    m.kind = wire::Kind::loadUrl;
    m.view = viewId;
    m.text = kind.url.toStdString();
    connection.send (m);
}

SparePage::~SparePage()
{
    // viewId is zero after handOver, so a page that was handed over is not removed.
    if (viewId != 0)
        connection.removeView (viewId);
}

bool SparePage::fits (const juce::String& key, const juce::String& url) const
{
    return ! lost && viewId != 0 && key == kind.key && url == kind.url;
}

bool SparePage::fits (const juce::String& key, const juce::String& url, juce::Point<int> sizeWanted) const
{
    return fits (key, url) && sizeWanted == size;
}

SparePage::Handover SparePage::handOver()
{
    Handover handover { viewId, windowId, std::move (startMessage) };
    viewId = 0;
    // A moved-from optional stays engaged, so the reset is what makes hasStarted false afterwards.
    startMessage.reset();
    return handover;
}

void SparePage::handleViewOpened (std::uint32_t id)
{
    windowId = id;
}

void SparePage::handleResourceRequest (std::uint32_t requestId, const juce::String& path)
{
    auto respond = HelperConnection::responderFor (connection.weak_from_this(), viewId, requestId);

    if (kind.provider == nullptr)
    {
        respond (std::nullopt);
        return;
    }

    ++*unanswered;
    // The counter is captured by shared pointer, so the decrement still has its target after this
    // page is destroyed.
    kind.provider (path, [count = unanswered, respond] (std::optional<WebResource> resource) {
        --*count;
        respond (std::move (resource));
    });
}

void SparePage::handleNavigate (std::uint32_t decisionId, const juce::String&)
{
    // The helper refuses every address outside the origin itself.
    wire::Message m;
    m.kind = wire::Kind::decide;
    m.view = viewId;
    m.id = decisionId;
    m.number = 1;
    connection.send (m);
}

void SparePage::handlePageMessage (std::string json)
{
    // Only the first ready message is kept.
    if (startMessage.has_value() || kind.isReady == nullptr)
        return;

    auto message = jsonText::parseChecked (json, 8);

    if (! message.isObject() || ! kind.isReady (message))
        return;

    startMessage = std::move (message);

    // Started, it rests until a view takes it: a hidden page gets no
    // animation frames and throttled timers.
    wire::Message m;
    m.kind = wire::Kind::showPage;
    m.view = viewId;
    m.number = 0;
    connection.send (m);
}
