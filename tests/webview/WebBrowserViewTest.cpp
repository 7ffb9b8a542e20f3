// The web view layer end to end: the real helper, WebKitGTK and Xvfb.
#include "TestSite.h"
#include "XvfbSession.h"

#include "editor/webview/HelperConnection.h"
#include "editor/webview/WebBrowserView.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace
{
// Generous: a loaded machine takes many seconds to start WebKit.
constexpr int loadTimeoutMs = hangGuardMs;

class RecordingView : public WebBrowserView
{
public:
    using WebBrowserView::WebBrowserView;

    bool pageAboutToLoad (const juce::String& url) override
    {
        navigations.add (url);
        return allowNavigation;
    }

    bool pageLoadHadNetworkError (const juce::String& text) override
    {
        errors.add (text);
        return true;
    }

    juce::StringArray navigations, errors;
    bool allowNavigation = true;
};

// One view in a window on the private display, recording the page's answers.
struct Harness
{
    explicit Harness (TestSite& site)
    {
        auto seen = answers;
        view = std::make_unique<RecordingView> (WebBrowserView::Options()
                                                    .withResourceProvider (site.provider())
                                                    .withEventListener ("vxToNative", [seen] (const juce::var& m) {
                                                        if (auto a = answerOf (m); a.isObject())
                                                            seen->add (a);
                                                        else
                                                            seen->add (m);
                                                    }));
        window.setSize (800, 600);
        window.addAndMakeVisible (*view);
        view->setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~Harness()
    {
        view.reset();
        window.removeFromDesktop();
    }

    // The next answer of the given kind, or void after the time-out.
    juce::var waitFor (const juce::String& kind, int timeoutMs = loadTimeoutMs)
    {
        juce::var found;
        pumpUntil ([&] {
            for (int i = 0; i < answers->size(); ++i)
            {
                const auto& a = answers->getReference (i);

                if (a.getProperty ("kind", {}).toString() == kind || a.getProperty ("type", {}).toString() == kind)
                {
                    found = a;
                    answers->remove (i);
                    return true;
                }
            }
            return false;
        },
                   timeoutMs);
        return found;
    }

    juce::var load()
    {
        view->goToURL (WebBrowserView::getResourceProviderRoot());
        auto loaded = waitFor ("loaded");
        waitFor ("ready");
        return loaded;
    }

    juce::Component window;
    std::unique_ptr<RecordingView> view;
    std::shared_ptr<juce::Array<juce::var>> answers = std::make_shared<juce::Array<juce::var>>();
};

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : properties)
        o->setProperty (k, v);
    return juce::var (o);
}

// Child processes of this one running the helper.
int countHelperChildren()
{
    int count = 0;
    const auto self = std::to_string (::getpid());

    if (DIR* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            std::ifstream stat (std::string ("/proc/") + entry->d_name + "/stat");
            std::string line;

            if (! std::getline (stat, line) || line.find ("(quillmere-webv") == std::string::npos)
                continue;

            const auto close = line.rfind (')');
            std::istringstream rest (line.substr (close + 2));
            std::string state, parent;
            rest >> state >> parent;

            if (parent == self && state != "Z")
                ++count;
        }
        ::closedir (proc);
    }

    return count;
}

juce::String readUntil (Harness& h, const juce::String& key, const juce::String& expected)
{
    juce::String value;

    const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (loadTimeoutMs);
    while (value != expected && juce::Time::getMillisecondCounter() < until)
    {
        h.view->emitEventIfBrowserIsVisible ("vxRead", object ({ { "key", key } }));
        value = h.waitFor ("read", 2000)["value"].toString();

        if (value != expected)
            pumpFor (100);
    }

    return value;
}

void waitForNoHelper()
{
    pumpUntil ([] { return HelperConnection::getRunningProcessId() == 0 && countHelperChildren() == 0; }, loadTimeoutMs);
}
} // namespace

TEST (WebViewEndToEnd, PageLoadsItsFilesOverTheSchemeAndSaysReady)
{
    TestSite site;
    Harness h (site);
    const auto loaded = h.load();

    ASSERT_TRUE (loaded.isObject()) << "the page never reported";
    EXPECT_EQ (loaded["color"].toString(), "rgb(1, 2, 3)");
    EXPECT_EQ (loaded["font"].toString(), "loaded");
    EXPECT_EQ (loaded["loopType"].toString(), "audio/wav");
    EXPECT_EQ (int (loaded["loopFrames"]), 4410) << loaded["loopError"].toString();
    EXPECT_EQ (loaded["missingStatus"].toString(), "404");

    for (const auto* path : { "", "assets/site.css", "assets/site.js", "fonts/test.ttf", "loops/loop.wav" })
        EXPECT_TRUE (site.requests->contains (path)) << path;

    EXPECT_EQ (h.view->navigations[0], "quillmere://app/");
    EXPECT_TRUE (h.view->errors.isEmpty()) << h.view->errors.joinIntoString ("; ");
    EXPECT_TRUE (h.view->getRuntimeVersion().startsWith ("2."));
}

TEST (WebViewEndToEnd, NativeEventsReachThePageOnlyWhileVisible)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());

    // Text that would break out of a naive script literal.
    const juce::String tricky = juce::CharPointer_UTF8 ("a \"q\" '\\' </script> \xe2\x80\xa8 \xc3\xa9 ${x}");

    h.view->setVisible (false);
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 1 }, { "text", "hidden" } }));
    h.view->setVisible (true);
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 41 }, { "text", tricky } }));

    const auto echo = h.waitFor ("echo");
    ASSERT_TRUE (echo.isObject());
    EXPECT_EQ (int (echo["n"]), 42);
    EXPECT_EQ (echo["text"].toString(), tricky);
    // Events arrive in order: the next echo is the next event's.
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 99 } }));
    EXPECT_EQ (int (h.waitFor ("echo")["n"]), 100) << "the hidden event reached the page";
}

TEST (WebViewEndToEnd, NavigationStaysUnderTheOriginAndAsksTheView)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());
    h.view->navigations.clear();

    // Outside the origin the helper refuses on its own; the view is not even asked.
    h.view->emitEventIfBrowserIsVisible ("vxGo", object ({ { "url", "https://example.com/" } }));
    h.view->allowNavigation = false;
    h.view->emitEventIfBrowserIsVisible ("vxGo", object ({ { "url", "quillmere://app/other.html" } }));
    ASSERT_TRUE (pumpUntil ([&] { return h.view->navigations.size() == 1; }, loadTimeoutMs));
    EXPECT_EQ (h.view->navigations[0], "quillmere://app/other.html");

    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 1 } }));
    EXPECT_TRUE (h.waitFor ("echo").isObject()) << "a refused navigation must leave the page in place";

    h.view->allowNavigation = true;
    h.view->emitEventIfBrowserIsVisible ("vxGo", object ({ { "url", "quillmere://app/other.html" } }));
    const auto reloaded = h.waitFor ("loaded");
    EXPECT_EQ (reloaded["path"].toString(), "/other.html");
    EXPECT_FALSE (h.view->navigations.contains ("https://example.com/"));
}

TEST (WebViewEndToEnd, LoadErrorsAreReported)
{
    TestSite site;
    Harness h (site);
    h.view->goToURL ("https://example.com/");
    ASSERT_TRUE (pumpUntil ([&] { return ! h.view->errors.isEmpty(); }, loadTimeoutMs));
    EXPECT_TRUE (h.view->errors[0].startsWith ("refused"));
}

TEST (WebViewEndToEnd, OneHelperAndOneStorageForEveryViewAndAcrossSessions)
{
    waitForNoHelper();
    TestSite site;

    {
        Harness a (site), b (site);
        ASSERT_TRUE (a.load().isObject());
        ASSERT_TRUE (b.load().isObject());

        EXPECT_EQ (countHelperChildren(), 1);
        const int pid = HelperConnection::getRunningProcessId();
        ASSERT_GT (pid, 0);

        a.view->emitEventIfBrowserIsVisible ("vxStore", object ({ { "key", "quillmere.skin" }, { "value", "night" } }));
        EXPECT_EQ (a.waitFor ("stored")["value"].toString(), "night");
        // Web processes learn of each other's writes a moment later.
        EXPECT_EQ (readUntil (b, "quillmere.skin", "night"), "night");

        // Closing one view keeps the helper for the other.
        a.view.reset();
        pumpFor (300);
        EXPECT_TRUE (processIsAlive (pid));
        b.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 1 } }));
        EXPECT_TRUE (b.waitFor ("echo").isObject());
    }

    // The last view gone, the helper ends.
    waitForNoHelper();
    EXPECT_EQ (countHelperChildren(), 0);

    Harness c (site);
    ASSERT_TRUE (c.load().isObject());
    c.view->emitEventIfBrowserIsVisible ("vxRead", object ({ { "key", "quillmere.skin" } }));
    EXPECT_EQ (c.waitFor ("read")["value"].toString(), "night") << "the value did not survive the helper";

    const auto folder = WebBrowserView::getUserCacheFolder ("QUILLMERE");
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (folder.getFullPathName().startsWith (juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", "?")));
}

TEST (WebViewEndToEnd, AHelperThatCannotStartIsReportedAtOnce)
{
    waitForNoHelper();
    HelperConnection::setHelperFileForTesting (juce::File ("/nonexistent/quillmere-webview"));
    TestSite site;
    Harness h (site);
    HelperConnection::setHelperFileForTesting ({});

    EXPECT_TRUE (h.view->getStartError().contains ("missing"));
    h.view->goToURL (WebBrowserView::getResourceProviderRoot());
    ASSERT_EQ (h.view->errors.size(), 1);
    EXPECT_EQ (h.view->errors[0], h.view->getStartError());

    // Emitting into a view without a helper does nothing.
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 1 } }));
}

TEST (WebViewEndToEnd, AHelperThatDiesIsReportedToItsViews)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());
    const int pid = HelperConnection::getRunningProcessId();
    ASSERT_GT (pid, 0);

    ::kill (pid, SIGKILL);
    pumpUntil ([&] { return ! processIsAlive (pid); }, loadTimeoutMs);

    // Writing to the dead helper must not raise SIGPIPE.
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 1 } }));
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 2 } }));
    ASSERT_TRUE (pumpUntil ([&] { return ! h.view->errors.isEmpty(); }, loadTimeoutMs));
    EXPECT_EQ (h.view->errors.size(), 1);
    EXPECT_EQ (h.view->errors[0], "the web view helper stopped");

    // The next view gets a new helper.
    Harness next (site);
    ASSERT_TRUE (next.load().isObject());
    EXPECT_NE (HelperConnection::getRunningProcessId(), pid);
}

TEST (WebViewEndToEnd, EventsWithControlCharactersReachThePage)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());

    // JUCE's writer would send BEL as \a, which the page cannot parse.
    const juce::String bell = juce::CharPointer_UTF8 ("bell \x07 nul-less \x01\x1f del \x7f end");
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 1 }, { "text", bell } }));
    const auto echo = h.waitFor ("echo");
    ASSERT_TRUE (echo.isObject()) << "the page dropped the event";
    EXPECT_EQ (echo["text"].toString(), bell);
}

TEST (WebViewEndToEnd, AMessageNestedTooDeepIsDroppedUnread)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());
    const int before = h.answers->size();

    // About 200 KB of brackets: JUCE's recursive parser would overflow the stack.
    h.view->emitEventIfBrowserIsVisible ("vxDeep", object ({ { "depth", 100000 } }));
    ASSERT_TRUE (h.waitFor ("deepSent").isObject());
    h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", 1 } }));
    ASSERT_TRUE (h.waitFor ("echo").isObject());
    EXPECT_EQ (h.answers->size(), before) << "the deep message reached a listener";
}

TEST (WebViewEndToEnd, TheDataFolderIsPrivateEvenWhenItExisted)
{
    waitForNoHelper();
    const auto base = juce::File (juce::String (makeTempFolder ("quillmere-data-")));
    const auto folder = base.getChildFile ("QUILLMERE");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    TestSite site;
    RecordingView view (WebBrowserView::Options().withResourceProvider (site.provider()).withUserDataFolder (folder));
    ASSERT_TRUE (pumpUntil ([&] { return view.getRuntimeVersion().isNotEmpty(); }, loadTimeoutMs));

    struct stat st
    {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    base.deleteRecursively();
}

TEST (WebViewEndToEnd, ABrokenMessageWhileOneViewClosesReachesTheOthers)
{
    waitForNoHelper();

    // A helper that takes the two views and, once the first is being closed,
    // answers with a frame no helper may send.
    const auto folder = juce::File (juce::String (makeTempFolder ("quillmere-fake-helper-")));
    const auto fake = folder.getChildFile ("quillmere-webview");
    fake.replaceWithText ("#!/bin/sh\n"
                          "dd bs=1 count=58 <&3 >/dev/null 2>&1\n" // two openView frames
                          "dd bs=1 count=29 <&3 >/dev/null 2>&1\n" // the closeView frame
                          "printf '\\377\\377\\377\\177' >&3\n"
                          "sleep 5\n",
                          false, false, "\n");
    fake.setExecutePermission (true);
    HelperConnection::setHelperFileForTesting (fake);

    TestSite site;
    auto closing = std::make_unique<RecordingView> (WebBrowserView::Options().withResourceProvider (site.provider()));
    RecordingView other (WebBrowserView::Options().withResourceProvider (site.provider()));
    HelperConnection::setHelperFileForTesting ({});

    closing.reset();
    EXPECT_TRUE (pumpUntil ([&] { return ! other.errors.isEmpty(); }, loadTimeoutMs)) << "the other view never heard";
    EXPECT_EQ (other.errors[0], "the web view helper stopped");
    folder.deleteRecursively();
}
