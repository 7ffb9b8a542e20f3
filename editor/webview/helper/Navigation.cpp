#include "Navigation.h"

#include "PageChannel.h"
#include "PluginLink.h"
#include "SchemeRequests.h"
#include "ViewTable.h"

#include <map>
#include <string>

namespace
{
struct PendingDecision
{
    WebKitPolicyDecision* decision = nullptr;
    std::uint32_t view = 0;
};

std::map<std::uint32_t, PendingDecision> pending;
std::uint32_t nextDecision = 1;

gboolean onDecidePolicy (WebKitWebView* web, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        // The page opens outside links through its own message, never a window here.
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    View* view = viewTable::find (web);

    if (view == nullptr || ! schemeRequests::isUnderOrigin (uri))
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    // Under the origin the plug-in side has the last word.
    const std::uint32_t id = nextDecision++;
    pending[id] = { WEBKIT_POLICY_DECISION (g_object_ref (decision)), view->id };
    pluginLink::post (wire::Kind::navigate, view->id, id, uri);
    return TRUE;
}

void onLoadChanged (WebKitWebView* web, WebKitLoadEvent event, gpointer)
{
    // Each new document learns the tag its messages carry before any of its
    // own scripts can send one.
    if (event == WEBKIT_LOAD_COMMITTED)
        if (View* view = viewTable::find (web))
            pageChannel::introduce (*view);
}

gboolean onLoadFailed (WebKitWebView* web, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer)
{
    // Navigations refused by policy end as cancelled loads; they are not failures.
    if (g_error_matches (error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches (error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;

    if (View* view = viewTable::find (web))
    {
        std::string text = error != nullptr ? error->message : "unknown error";

        if (failingUri != nullptr)
            text += std::string (" (") + failingUri + ")";

        pluginLink::post (wire::Kind::loadFailed, view->id, 0, text);
    }

    return FALSE;
}

void onWebProcessTerminated (WebKitWebView* web, WebKitWebProcessTerminationReason reason, gpointer)
{
    // The page is gone, however far it had got: the plug-in shows its panel.
    // Every view of the shared web process hears this.
    if (View* view = viewTable::find (web))
    {
        view->processAlive = false;
        pluginLink::post (wire::Kind::pageLost, view->id, 0,
                          reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the web content process ran out of memory"
                                                                             : "the web content process ended");
    }
}
} // namespace

namespace navigation
{
void watch (WebKitWebView* web)
{
    g_signal_connect (web, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (web, "load-changed", G_CALLBACK (onLoadChanged), nullptr);
    g_signal_connect (web, "load-failed", G_CALLBACK (onLoadFailed), nullptr);
    g_signal_connect (web, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), nullptr);
}

void answer (const wire::Message& m)
{
    auto it = pending.find (m.id);

    if (it == pending.end())
        return;

    if (m.number == 1)
        webkit_policy_decision_use (it->second.decision);
    else
        webkit_policy_decision_ignore (it->second.decision);

    g_object_unref (it->second.decision);
    pending.erase (it);
}

void cancelFor (std::uint32_t view)
{
    for (auto it = pending.begin(); it != pending.end();)
    {
        if (it->second.view == view)
        {
            webkit_policy_decision_ignore (it->second.decision);
            g_object_unref (it->second.decision);
            it = pending.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
} // namespace navigation
