#pragma once

#include "editor/webview/WebBrowserView.h"

#include <functional>

// The editor's web view: it stays on the resource provider's pages and
// reports failed loads and a page lost with its process.
class PinnedWebView : public WebBrowserView
{
public:
    explicit PinnedWebView (const Options& options);
    ~PinnedWebView() override;

    bool pageAboutToLoad (const juce::String& newURL) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    void pageLost (const juce::String& reason) override;

    // True for the provider's origin itself and anything under it.
    static bool isOnProviderOrigin (const juce::String& url);

    // Set by the editor; called with the web view's error text.
    std::function<void (juce::String)> onLoadError;

    // Set by the editor; called when the page's web process or the helper ended.
    std::function<void (juce::String)> onPageLost;
};
