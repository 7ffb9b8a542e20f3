/*
 * Keeps the web view on the resource provider's pages by refusing any other navigation, and passes
 * load errors and a lost page to callbacks that the editor sets.
 */
#include "PinnedWebView.h"

PinnedWebView::PinnedWebView (const Options& options)
    : WebBrowserView (options)
{
}

PinnedWebView::~PinnedWebView() = default;

bool PinnedWebView::isOnProviderOrigin (const juce::String& url)
{
    // The origin must match whole: "quillmere://apple/" is another host.
    const auto origin = getResourceProviderRoot().trimCharactersAtEnd ("/");

    if (! url.startsWith (origin))
        return false;

    const auto rest = url.substring (origin.length());
    // After the origin, only the end of the URL, a path, a query or a fragment may follow.
    return rest.isEmpty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

bool PinnedWebView::pageAboutToLoad (const juce::String& newURL)
{
    // Outside links go through the page's "openExternal" message, never here.
    return isOnProviderOrigin (newURL);
}

bool PinnedWebView::pageLoadHadNetworkError (const juce::String& errorInfo)
{
    if (onLoadError != nullptr)
        onLoadError (errorInfo);

    return true;
}

void PinnedWebView::pageLost (const juce::String& reason)
{
    // Without a handler, the base view deals with the loss.
    if (onPageLost != nullptr)
        onPageLost (reason);
    else
        WebBrowserView::pageLost (reason);
}
