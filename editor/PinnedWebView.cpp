#include "PinnedWebView.h"

PinnedWebView::PinnedWebView (const Options& options)
    : WebBrowserView (options)
{
}

PinnedWebView::~PinnedWebView() = default;

bool PinnedWebView::pageAboutToLoad (const juce::String& newURL)
{
    // Outside links go through the page's "openExternal" message, never here.
    return newURL.startsWith (getResourceProviderRoot().trimCharactersAtEnd ("/"));
}

bool PinnedWebView::pageLoadHadNetworkError (const juce::String& errorInfo)
{
    if (onLoadError != nullptr)
        onLoadError (errorInfo);

    return true;
}
