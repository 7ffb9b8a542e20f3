// The editor's web view stays on the provider's origin: the origin must match
// whole, not as a prefix of another host.
#include "editor/PinnedWebView.h"

#include <gtest/gtest.h>

namespace
{
TEST (PinnedWebViewTest, OnlyTheProvidersOriginIsAllowed)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    for (auto c : { Case { "quillmere://app", true }, Case { "quillmere://app/", true },
                    Case { "quillmere://app/plugin.html", true }, Case { "quillmere://app/assets/x.js?v=1", true },
                    Case { "quillmere://app?x", true }, Case { "quillmere://app#top", true },
                    Case { "quillmere://apple/", false }, Case { "quillmere://app.evil/", false },
                    Case { "quillmere://app@evil/", false }, Case { "quillmere://ap", false },
                    Case { "https://example.org/", false }, Case { "QUILLMERE://app/", false }, Case { "", false } })
        EXPECT_EQ (PinnedWebView::isOnProviderOrigin (c.url), c.allowed) << c.url;
}
} // namespace
