// The web view layer end to end: the real helper, WebKitGTK and Xvfb.
#include "TestSite.h"
#include "XvfbSession.h"

#include "editor/webview/HelperConnection.h"
#include "editor/webview/WebBrowserView.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace
{
// Generous: a loaded machine takes many seconds to start WebKit.
constexpr int loadTimeoutMs = hangGuardMs;

// Helpers here end soon after their last view; the keep-warm test sets its own time.
const bool shortWarmTime = (HelperConnection::setWarmTimeForTesting (100), true);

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
    std::function<void()> onFlood;
};

// One view in a window on the private display, recording the page's answers.
struct Harness
{
    explicit Harness (TestSite& site)
    {
        auto seen = answers;
        view = std::make_unique<RecordingView> (WebBrowserView::Options()
                                                    .withResourceProvider (site.provider())
                                                    .withEventListener ("vxToNative", [seen, this] (const juce::var& m) {
                                                        if (m.getProperty ("type", {}).toString() == "flood")
                                                        {
                                                            if (view->onFlood != nullptr)
                                                                view->onFlood();
                                                            return;
                                                        }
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

TEST (WebViewEndToEnd, AMessageNestedTooDeepOrWithoutItsViewsTagIsDroppedUnread)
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
    EXPECT_EQ (h.answers->size(), before) << "the deep message or one with a forged tag reached a listener";
}

// A message of megabytes is parsed off the message thread; the one the page
// sent behind it still arrives after it.
TEST (WebViewEndToEnd, MessagesArriveInOrderWhenALargeOneIsParsedAside)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());

    h.view->emitEventIfBrowserIsVisible ("vxBig", object ({ { "bytes", 10 << 20 } }));
    ASSERT_TRUE (h.waitFor ("afterBig").isObject());
    // Already there when the small one arrives.
    const auto big = h.waitFor ("big", 0);
    ASSERT_TRUE (big.isObject()) << "the large message came after the small one";
    EXPECT_EQ (big["text"].toString().length(), 10 << 20);
}

TEST (WebViewEndToEnd, TheDataFolderIsPrivateEvenWhenItExisted)
{
    waitForNoHelper();
    const auto base = juce::File (juce::String (makeTempFolder ("quillmere-data-")));
    const auto folder = base.getChildFile ("QUILLMERE");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    TestSite site;
    juce::Component window;
    RecordingView view (WebBrowserView::Options().withResourceProvider (site.provider()).withUserDataFolder (folder));
    window.setSize (400, 300);
    window.addAndMakeVisible (view);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return view.getRuntimeVersion().isNotEmpty(); }, loadTimeoutMs));

    struct stat st
    {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    window.removeFromDesktop();
    base.deleteRecursively();
}

namespace
{
// A stand-in for the helper: a shell script put where the real one is looked for.
struct FakeHelper
{
    explicit FakeHelper (const juce::String& script)
    {
        fake.replaceWithText ("#!/bin/sh\n" + script, false, false, "\n");
        fake.setExecutePermission (true);
        HelperConnection::setHelperFileForTesting (fake);
    }

    ~FakeHelper()
    {
        // No stand-in may be left warm for the next test.
        waitForNoHelper();
        HelperConnection::setHelperFileForTesting ({});
        folder.deleteRecursively();
    }

    const juce::File folder { juce::String (makeTempFolder ("quillmere-fake-helper-")) };
    const juce::File fake = folder.getChildFile ("quillmere-webview");
};

// Views shown in one window, as editors are before they ask for a helper.
struct ShownViews
{
    explicit ShownViews (int count, TestSite& site)
    {
        window.setSize (800, 600);
        for (int i = 0; i < count; ++i)
        {
            views.push_back (std::make_unique<RecordingView> (WebBrowserView::Options().withResourceProvider (site.provider())));
            window.addAndMakeVisible (*views.back());
            views.back()->setBounds (0, 0, 800, 600);
        }
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~ShownViews()
    {
        views.clear();
        window.removeFromDesktop();
    }

    juce::Component window;
    std::vector<std::unique_ptr<RecordingView>> views;
};

// Called once on every turn of the message loop: the fd it watches stays readable.
struct TurnCounter
{
    TurnCounter()
    {
        ::eventfd_write (fd, 1);
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { ++turns; });
    }

    ~TurnCounter()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        ::close (fd);
    }

    const int fd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    int turns = 0;
};
} // namespace

TEST (WebViewEndToEnd, ABrokenMessageWhileOneViewClosesReachesTheOthers)
{
    waitForNoHelper();

    // A helper that takes the two views and, once the first is being closed,
    // answers with a frame no helper may send.
    FakeHelper helper ("dd bs=1 count=58 <&3 >/dev/null 2>&1\n" // two openView frames
                       "dd bs=1 count=29 <&3 >/dev/null 2>&1\n" // the closeView frame
                       "printf '\\377\\377\\377\\177' >&3\n"
                       "sleep 5\n");

    TestSite site;
    ShownViews shown (2, site);
    auto& other = *shown.views[1];

    shown.views[0].reset();
    EXPECT_TRUE (pumpUntil ([&] { return ! other.errors.isEmpty(); }, loadTimeoutMs)) << "the other view never heard";
    EXPECT_EQ (other.errors[0], "the web view helper stopped");
}

TEST (WebViewEndToEnd, AViewNeverShownStartsNoHelper)
{
    waitForNoHelper();
    TestSite site;

    // Made, told where to go and dropped unseen, as hosts do to learn that an editor exists.
    for (int i = 0; i < 3; ++i)
    {
        RecordingView view (WebBrowserView::Options().withResourceProvider (site.provider()));
        view.goToURL (WebBrowserView::getResourceProviderRoot());
        EXPECT_FALSE (view.hasHelper());
    }

    pumpFor (500);
    EXPECT_TRUE (helperChildren().empty());
    EXPECT_EQ (site.requests->size(), 0);

    // Shown, the same view asks for its helper and loads what it was told.
    Harness h (site);
    EXPECT_TRUE (h.view->hasHelper());
    EXPECT_TRUE (h.load().isObject());
}

TEST (WebViewEndToEnd, TheHelperStaysWarmAfterTheLastViewAndThenEnds)
{
    waitForNoHelper();
    HelperConnection::setWarmTimeForTesting (60000);
    TestSite site;
    int pid = 0;

    {
        Harness h (site);
        ASSERT_TRUE (h.load().isObject());
        pid = HelperConnection::getRunningProcessId();
    }

    // A window closed and opened again finds its helper still there.
    pumpFor (300);
    EXPECT_TRUE (processIsAlive (pid));
    {
        Harness again (site);
        ASSERT_TRUE (again.load().isObject());
        EXPECT_EQ (HelperConnection::getRunningProcessId(), pid);
    }

    HelperConnection::setWarmTimeForTesting (100);
    {
        Harness last (site);
        ASSERT_TRUE (last.load().isObject());
    }
    EXPECT_TRUE (pumpUntil ([&] { return ! processIsAlive (pid); }, loadTimeoutMs)) << "the helper outlived its warm time";
}

TEST (WebViewEndToEnd, ANewHelperStartsOnlyOnceTheLastOneHasEnded)
{
    waitForNoHelper();

    // Each stand-in logs its start, reads until its socket closes, then takes
    // a while to go, as a helper writing WebKit's data out does.
    const auto folder = juce::File (juce::String (makeTempFolder ("quillmere-helper-log-")));
    const auto log = folder.getChildFile ("log");
    FakeHelper helper ("echo start >> '" + log.getFullPathName() + "'\n"
                                                                   "cat <&3 >/dev/null\n"
                                                                   "sleep 2\n"
                                                                   "echo end >> '"
                       + log.getFullPathName() + "'\n");
    TestSite site;

    auto lines = [&] { return juce::StringArray::fromLines (log.loadFileAsString().trim()); };

    {
        ShownViews shown (1, site);
        ASSERT_TRUE (pumpUntil ([&] { return lines().size() == 1; }, loadTimeoutMs));
    }

    // Let go, the first helper takes its time to end; a view comes meanwhile.
    ASSERT_TRUE (pumpUntil ([&] { return HelperConnection::getRunningProcessId() == 0; }, loadTimeoutMs));
    {
        ShownViews shown (1, site);
        ASSERT_TRUE (pumpUntil ([&] { return lines().size() == 3; }, loadTimeoutMs));
    }

    ASSERT_TRUE (pumpUntil ([&] { return helperChildren().empty(); }, loadTimeoutMs));
    EXPECT_EQ (juce::StringArray::fromLines (log.loadFileAsString().trim()).joinIntoString (" "), "start end start end");
    folder.deleteRecursively();
}

TEST (WebViewEndToEnd, AStoppedHelperNeverHoldsTheSenderAndIsThenLost)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());
    auto connection = HelperConnection::getRunning();
    ASSERT_NE (connection, nullptr);
    const int pid = connection->getProcessId();

    ASSERT_EQ (::kill (pid, SIGSTOP), 0);

    // Far more than the socket holds: what it cannot take waits, and the sender goes on.
    const juce::String big = juce::String::repeatedString ("x", 1 << 20);
    for (int i = 0; i < 8; ++i)
        h.view->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", i }, { "text", big } }));

    EXPECT_TRUE (connection->isAlive());
    EXPECT_GT (connection->getPendingBytes(), 0u);
    EXPECT_TRUE (h.view->errors.isEmpty());

    // A helper that takes nothing for a while is lost for every view.
    ASSERT_TRUE (pumpUntil ([&] { return ! h.view->errors.isEmpty(); }, loadTimeoutMs));
    EXPECT_EQ (h.view->errors[0], "the web view helper stopped responding");
    EXPECT_FALSE (connection->isAlive());

    // Stopped, it is ended for good; the next view gets a new helper.
    EXPECT_TRUE (pumpUntil ([&] { return ! processIsAlive (pid); }, loadTimeoutMs));
    Harness next (site);
    ASSERT_TRUE (next.load().isObject());
    EXPECT_NE (HelperConnection::getRunningProcessId(), pid);
}

TEST (WebViewEndToEnd, AFloodFromThePageIsHandledABoundedShareAtATurn)
{
    TestSite site;
    Harness h (site);
    ASSERT_TRUE (h.load().isObject());

    // Which turn of the message loop each flood message arrived in.
    TurnCounter counter;
    std::map<int, int> perTurn;
    int received = 0;
    h.view->onFlood = [&] {
        ++received;
        ++perTurn[counter.turns];
    };

    constexpr int count = 20000;
    h.view->emitEventIfBrowserIsVisible ("vxFlood", object ({ { "count", count }, { "message", object ({ { "type", "flood" } }) } }));

    // The message thread is busy elsewhere while the page floods the socket.
    ASSERT_TRUE (pumpUntil ([&] { return received > 0; }, loadTimeoutMs));
    juce::Thread::sleep (1000);

    ASSERT_TRUE (pumpUntil ([&] { return received == count; }, loadTimeoutMs));
    int most = 0;
    for (const auto& [turn, n] : perTurn)
        most = std::max (most, n);
    EXPECT_LE (most, HelperConnection::maxMessagesPerTurn);
}
