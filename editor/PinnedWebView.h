#pragma once

#include "editor/webview/WebBrowserView.h"

#include <functional>

// The editor's web view: it stays on the resource provider's pages and
// reports failed loads.
class PinnedWebView : public WebBrowserView
{
public:
    explicit PinnedWebView (const Options& options);
    ~PinnedWebView() override;

    bool pageAboutToLoad (const juce::String& newURL) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;

    // Set by the editor; called with the web view's error text.
    std::function<void (juce::String)> onLoadError;
};
