// The editor end to end: the real processor, the real helper and WebKitGTK
// under Xvfb, with a small test page served in place of the embedded one.
#include "tests/editor/JuceConnection.h"
#include "tests/webview/TestSite.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "editor/WindowFit.h"
#include "editor/bridge/WavLoop.h"
#include "editor/bridge/X11KeyForwarder.h"
#include "editor/bridge/WebViewFallback.h"
#include "editor/webview/HelperConnection.h"
#include "editor/webview/X11Support.h"
#include "page/resources/NamedResources.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's macros: after every other header.
#include "tests/editor/WorkArea.h"

#include <csignal>
#include <cstdlib>

namespace
{
// A loaded machine takes many seconds to start WebKit.
constexpr int loadTimeoutMs = hangGuardMs;

// Helpers here end soon after their last editor closed.
const bool shortWarmTime = (HelperConnection::setWarmTimeForTesting (100), true);

void waitForNoHelper()
{
    pumpUntil ([] { return HelperConnection::getRunningProcessId() == 0 && helperChildren().empty(); }, loadTimeoutMs);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : properties)
        o->setProperty (k, v);
    return juce::var (o);
}

// The page's last answer, which the test page sends as its page state.
juce::var pageAnswer (QuillmereProcessor& p)
{
    return juce::JSON::parse (p.getUiState());
}

// An editor beside others, serving the page they serve.
struct SameLookup
{
};

struct EditorHarness
{
    explicit EditorHarness (WebResourceProvider provider)
    {
        QuillmereEditor::setResourceLookup (std::move (provider));
        open();
    }

    EditorHarness (SameLookup, const std::function<void (QuillmereProcessor&)>& prepare)
    {
        prepare (processor);
        open();
    }

    void open()
    {
        editor = std::make_unique<QuillmereEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // As hosts do: the window goes first (taking the embedded plug with it),
    // then the editor.
    ~EditorHarness()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        QuillmereEditor::setResourceLookup ({});
    }

    bool waitForReady()
    {
        return pumpUntil ([&] { return editor->pageReady; }, loadTimeoutMs);
    }

    juce::var waitForAnswer (const juce::String& kind, int timeoutMs = loadTimeoutMs)
    {
        juce::var found;
        pumpUntil ([&] {
            found = pageAnswer (processor);
            return found.getProperty ("kind", {}).toString() == kind;
        },
                   timeoutMs);
        return found;
    }

    QuillmereProcessor processor;
    std::unique_ptr<QuillmereEditor> editor;
};

} // namespace

TEST (EditorEndToEnd, ShowsThePageWhichSaysReady)
{
    TestSite site;
    EditorHarness h (site.provider());

    EXPECT_EQ (h.editor->getWidth(), 1200);
    EXPECT_EQ (h.editor->getHeight(), 788);
    ASSERT_TRUE (h.waitForReady());

    const auto loaded = pageAnswer (h.processor);
    EXPECT_EQ (loaded["kind"].toString(), "loaded");
    EXPECT_EQ (int (loaded["loopFrames"]), 4410);
    EXPECT_EQ (h.editor->fallback, nullptr);
    EXPECT_EQ (h.editor->uiState, h.processor.getUiState());
    EXPECT_GE (h.editor->resourcesServed.load(), 5);
    EXPECT_TRUE (h.editor->loadError.isEmpty());
}

TEST (EditorEndToEnd, SizeStaysWithinItsLimits)
{
    TestSite site;
    EditorHarness h (site.provider());
    auto* limits = h.editor->getConstrainer();
    ASSERT_NE (limits, nullptr);

    for (auto [w, h2, ew, eh] : { std::tuple { 100, 100, 900, 598 }, std::tuple { 5000, 5000, 2400, 1576 },
                                  std::tuple { 1600, 1041, 1600, 1041 } })
    {
        juce::Rectangle<int> bounds (0, 0, w, h2);
        limits->checkBounds (bounds, h.editor->getBounds(), {}, false, false, false, false);
        EXPECT_EQ (bounds.getWidth(), ew);
        EXPECT_EQ (bounds.getHeight(), eh);
    }

    h.editor->setSize (1600, 1041);
    EXPECT_EQ (h.editor->webView->getBounds(), h.editor->getLocalBounds());
}

// On a screen whose work area is 700 pixels high (a panel has the rest), the
// editor opens at S, and the page's largest size, L, becomes the largest size
// the work area holds: the window with its frame stays inside it.
TEST (EditorEndToEnd, OpensAndGrowsOnlyAsFarAsTheWorkAreaHolds)
{
    PublishedWorkArea area (0, 0, 1600, 700);
    TestSite site;
    EditorHarness h (site.provider());
    EXPECT_EQ (h.editor->getWidth(), 900);
    EXPECT_EQ (h.editor->getHeight(), 598);
    ASSERT_TRUE (h.waitForReady());

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    auto frame = [&] { return outermostBoxOf (display, (Window) h.editor->getPeer()->getNativeHandle()); };
    EXPECT_LE (frame().height, 700);

    h.editor->handlePageMessage (object ({ { "type", "resizeEditor" }, { "width", 1600 }, { "height", 1041 } }));
    ASSERT_TRUE (pumpUntil ([&] { return h.editor->getWidth() > 900; }, loadTimeoutMs));
    pumpUntil ([&] { return frame().width > 900 + 16; }, loadTimeoutMs);
    EXPECT_LT (h.editor->getWidth(), 1600);
    EXPECT_EQ (windowFit::ofWidth (h.editor->getWidth()).height, h.editor->getHeight());
    EXPECT_LE (frame().height, 700);
    EXPECT_GT (frame().height, 700 - 8) << "the largest size that fits";
    XCloseDisplay (display);
}

TEST (EditorEndToEnd, ForcedFallbackShowsThePanelUntilThePageStarts)
{
    for (const char* value : { "", "0" })
    {
        ::setenv ("QUILLMERE_FORCE_FALLBACK", value, 1);
        TestSite site;
        EditorHarness h (site.provider());
        ::unsetenv ("QUILLMERE_FORCE_FALLBACK");

        const bool forced = *value != 0;
        EXPECT_EQ (h.editor->fallback != nullptr, forced) << "value '" << value << "'";

        if (forced)
        {
            EXPECT_EQ (h.editor->fallback->getDescription(), "forced by QUILLMERE_FORCE_FALLBACK");
            EXPECT_EQ (h.editor->fallback->getBounds(), h.editor->getLocalBounds());
            EXPECT_GT (h.editor->getIndexOfChildComponent (h.editor->fallback.get()),
                       h.editor->getIndexOfChildComponent (h.editor->webView.get()))
                << "the panel lies over the web view";
        }

        // The page loads behind the panel, and "ready" takes the panel away.
        ASSERT_TRUE (h.waitForReady());
        EXPECT_EQ (h.editor->fallback, nullptr);
    }
}

TEST (EditorEndToEnd, ADroppedWavReachesThePageOnce)
{
    TestSite site;
    EditorHarness h (site.provider());
    ASSERT_TRUE (h.waitForReady());

    const auto folder = juce::File (juce::String (makeTempFolder ("quillmere-drop-")));
    const auto wav = folder.getChildFile ("My Loop 96bpm.WAV");
    const auto text = folder.getChildFile ("notes.txt");
    const auto bytes = makeWav (2000, 48000);
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    const juce::StringArray dropped { text.getFullPathName(), wav.getFullPathName() };
    ASSERT_TRUE (h.editor->isInterestedInFileDrag (dropped));
    h.editor->filesDropped (dropped, 10, 10);

    const auto answer = h.waitForAnswer ("dropped");
    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (answer["name"].toString(), "My Loop 96bpm.WAV");
    EXPECT_EQ (juce::int64 (answer["bytes"]), juce::int64 (bytes.getSize()));
    EXPECT_EQ (answer["type"].toString(), "audio/wav");
    EXPECT_EQ (int (answer["status"]), 200);
    EXPECT_EQ (int (answer["againStatus"]), 404) << "a dropped file is served once only";

    folder.deleteRecursively();
}

TEST (EditorEndToEnd, ClosingTheLastEditorEndsTheHelper)
{
    TestSite site;
    auto h = std::make_unique<EditorHarness> (site.provider());
    ASSERT_TRUE (h->waitForReady());
    const int pid = HelperConnection::getRunningProcessId();
    ASSERT_GT (pid, 0);

    h.reset();
    EXPECT_TRUE (pumpUntil ([&] { return ! processIsAlive (pid); }, loadTimeoutMs));
}

TEST (EditorEndToEnd, AHelperThatCannotStartShowsTheFallbackAtOnce)
{
    waitForNoHelper();
    HelperConnection::setHelperFileForTesting (juce::File ("/nonexistent/quillmere-webview"));
    TestSite site;
    EditorHarness h (site.provider());
    HelperConnection::setHelperFileForTesting ({});

    ASSERT_NE (h.editor->fallback, nullptr);
    EXPECT_EQ (h.editor->fallback->getDescription(), "the page failed to load");
    EXPECT_FALSE (dynamic_cast<WebViewFallback&> (*h.editor->fallback).texts.engineStopped);
    EXPECT_TRUE (h.editor->loadError.contains ("missing"));
    EXPECT_FALSE (h.editor->pageReady);

    // The timer keeps running and nothing waits on the missing helper.
    pumpFor (200);
    EXPECT_NE (h.editor->fallback, nullptr);
}

TEST (EditorEndToEnd, APageThatNeverSaysReadyEndsInThePanel)
{
    // Markup only: requests reach the provider, but "ready" never comes.
    auto provider = [] (const juce::String&) -> std::optional<WebResource> {
        WebResource r;
        r.mimeType = "text/html";
        const char page[] = "<!doctype html><p>silent</p>";
        r.data.resize (sizeof page - 1);
        std::memcpy (r.data.data(), page, sizeof page - 1);
        return r;
    };

    EditorHarness h (provider);
    ASSERT_TRUE (pumpUntil ([&] { return h.editor->resourcesServed.load() > 0; }, loadTimeoutMs));
    EXPECT_EQ (h.editor->fallback, nullptr);

    // After ten seconds on screen.
    ASSERT_TRUE (pumpUntil ([&] { return h.editor->fallback != nullptr; }, loadTimeoutMs));
    EXPECT_EQ (h.editor->fallback->getDescription(), "the page loaded but never started");
    EXPECT_FALSE (h.editor->rebuiltOnce);
    EXPECT_FALSE (h.editor->pageReady);
}

TEST (EditorEndToEnd, RemoteRequestsAreAnsweredOffTheMessageThread)
{
    TestSite site;
    auto offThread = std::make_shared<std::atomic<int>> (0);
    auto local = site.provider();

    EditorHarness h ([local, offThread] (const juce::String& request) -> std::optional<WebResource> {
        if (! request.startsWith ("lumbroapi/") && request != "lumbrodl/versions.json")
            return local (request);

        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++*offThread;

        juce::Thread::sleep (300);
        WebResource r;
        r.mimeType = "application/json";
        r.status = 503;
        r.data = { std::byte ('{'), std::byte ('}') };
        return r;
    });
    ASSERT_TRUE (h.waitForReady());
    const int servedBefore = h.editor->resourcesServed.load();

    auto* fetch = new juce::DynamicObject();
    fetch->setProperty ("url", "lumbroapi/releases");
    h.editor->webView->emitEventIfBrowserIsVisible ("vxFetch", juce::var (fetch));

    const auto answer = h.waitForAnswer ("fetched");
    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (int (answer["status"]), 503) << "a service's own status reaches the page";
    EXPECT_EQ (answer["type"].toString(), "application/json");
    EXPECT_EQ (answer["text"].toString(), "{}");
    EXPECT_EQ (offThread->load(), 1);
    EXPECT_EQ (h.editor->resourcesServed.load(), servedBefore + 1);
}

TEST (EditorEndToEnd, TheEmbeddedPageStarts)
{
    int size = 0;
    const char* markup = PageResources::getNamedResource ("plugin_html", size);
    ASSERT_NE (markup, nullptr);

    if (juce::String::fromUTF8 (markup, size).contains ("was not built"))
        GTEST_SKIP() << "this build embeds the placeholder page (QUILLMERE_PAGE off)";

    EditorHarness h (WebResourceProvider {});
    ASSERT_TRUE (h.waitForReady());
    EXPECT_EQ (h.editor->fallback, nullptr);
    EXPECT_GT (h.editor->resourcesServed.load(), 1);
    EXPECT_TRUE (h.editor->loadError.isEmpty()) << h.editor->loadError;
}

TEST (EditorEndToEnd, TwoEditorsShareOneHelperAndOneStorage)
{
    TestSite site;
    EditorHarness a (site.provider());
    ASSERT_TRUE (a.waitForReady());
    const int pid = HelperConnection::getRunningProcessId();

    // One editor closing leaves the helper to the other, and a new one joins it.
    for (int round = 0; round < 2; ++round)
    {
        EditorHarness c (site.provider());
        ASSERT_TRUE (c.waitForReady()) << "round " << round;
    }

    EditorHarness b (site.provider());
    ASSERT_TRUE (b.waitForReady());
    EXPECT_EQ (HelperConnection::getRunningProcessId(), pid);

    auto* store = new juce::DynamicObject();
    store->setProperty ("key", "quillmere.tour.seen");
    store->setProperty ("value", "1");
    a.editor->webView->emitEventIfBrowserIsVisible ("vxStore", juce::var (store));
    ASSERT_EQ (a.waitForAnswer ("stored")["value"].toString(), "1");

    juce::String seen;
    // Web processes learn of each other's writes a moment later.
    const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (loadTimeoutMs);
    while (seen != "1" && juce::Time::getMillisecondCounter() < until)
    {
        auto* read = new juce::DynamicObject();
        read->setProperty ("key", "quillmere.tour.seen");
        b.editor->webView->emitEventIfBrowserIsVisible ("vxRead", juce::var (read));
        seen = b.waitForAnswer ("read", 2000)["value"].toString();
        b.processor.setUiState ({});

        if (seen != "1")
            pumpFor (100);
    }
    EXPECT_EQ (seen, "1");
}

TEST (EditorEndToEnd, ClosingAnEditorDoesNotWaitForTheNetwork)
{
    TestSite site;
    auto local = site.provider();
    auto started = std::make_shared<std::atomic<bool>> (false);
    auto finished = std::make_shared<std::atomic<bool>> (false);
    auto release = std::make_shared<juce::WaitableEvent>();

    auto h = std::make_unique<EditorHarness> ([=] (const juce::String& request) -> std::optional<WebResource> {
        if (! request.startsWith ("lumbroapi/"))
            return local (request);

        *started = true;
        release->wait (loadTimeoutMs);
        *finished = true;
        return std::nullopt;
    });
    ASSERT_TRUE (h->waitForReady());

    auto* fetch = new juce::DynamicObject();
    fetch->setProperty ("url", "lumbroapi/releases");
    h->editor->webView->emitEventIfBrowserIsVisible ("vxFetch", juce::var (fetch));
    ASSERT_TRUE (pumpUntil ([&] { return started->load(); }, loadTimeoutMs));

    h.reset();
    EXPECT_FALSE (finished->load()) << "the editor waited for a request on the network";

    // The late answer finds no editor and no view, and goes nowhere.
    release->signal();
    EXPECT_TRUE (pumpUntil ([&] { return finished->load(); }, loadTimeoutMs));
    pumpFor (100);
}

namespace
{
// The colour on screen at a point of the editor, read back from the X server.
juce::uint32 screenPixel (QuillmereEditor& editor, int x, int y)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    const auto at = editor.localPointToGlobal (juce::Point<int> (x, y));
    juce::uint32 pixel = 0;
    if (auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap))
    {
        pixel = juce::uint32 (XGetPixel (image, 0, 0)) & 0xffffff;
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixel;
}

// The colour a window shows at a point of its own, its children included.
juce::uint32 windowPixel (unsigned long window, int x, int y)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    juce::uint32 pixel = 0;
    if (auto* image = XGetImage (display, (Window) window, x, y, 1, 1, AllPlanes, ZPixmap))
    {
        pixel = juce::uint32 (XGetPixel (image, 0, 0)) & 0xffffff;
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixel;
}

// Markup only: requests reach the provider, but "ready" never comes.
std::optional<WebResource> silentPage (const juce::String&)
{
    WebResource r;
    r.mimeType = "text/html";
    const char page[] = "<!doctype html><body style='background:#ffffff'><p>silent</p></body>";
    r.data.resize (sizeof page - 1);
    std::memcpy (r.data.data(), page, sizeof page - 1);
    return r;
}

constexpr juce::uint32 panelBackground = 0x0b0d12;
constexpr juce::uint32 pageBackground = 0xffffff;
} // namespace

TEST (EditorEndToEnd, ThePanelIsSeenOnScreenAndTryAgainBringsThePageBack)
{
    ::setenv ("QUILLMERE_FORCE_FALLBACK", "1", 1);
    EditorHarness h (silentPage);
    ::unsetenv ("QUILLMERE_FORCE_FALLBACK");
    ASSERT_NE (h.editor->fallback, nullptr);

    // Once the helper has embedded its window and the page has drawn, the
    // panel is still what the user sees (a point of its margin).
    ASSERT_TRUE (pumpUntil ([&] { return h.editor->webView->hasEmbeddedWindow() && h.editor->resourcesServed.load() > 0; },
                            loadTimeoutMs));
    pumpFor (1500);
    EXPECT_EQ (screenPixel (*h.editor, 20, 20), panelBackground);

    // Try again takes the panel away and the page is seen again.
    auto* panel = dynamic_cast<WebViewFallback*> (h.editor->fallback.get());
    ASSERT_NE (panel, nullptr);
    panel->tryAgainButton.onClick();
    EXPECT_TRUE (pumpUntil ([&] { return h.editor->fallback == nullptr; }, loadTimeoutMs));
    EXPECT_TRUE (pumpUntil ([&] { return screenPixel (*h.editor, 20, 20) == pageBackground; }, loadTimeoutMs))
        << std::hex << screenPixel (*h.editor, 20, 20);
}

TEST (EditorEndToEnd, AHelperThatDiesUnderStartedPagesShowsEveryPanelAndOneTryAgainBringsBothBackInANewOne)
{
    TestSite site;
    EditorHarness a (site.provider()), b (site.provider());
    ASSERT_TRUE (a.waitForReady());
    ASSERT_TRUE (b.waitForReady());
    const int pid = HelperConnection::getRunningProcessId();
    ASSERT_GT (pid, 0);

    ::kill (pid, SIGKILL);
    ASSERT_TRUE (pumpUntil ([&] { return a.editor->fallback != nullptr && b.editor->fallback != nullptr; }, loadTimeoutMs));

    for (auto* h : { &a, &b })
    {
        EXPECT_EQ (h->editor->fallback->getDescription(), "the web view helper stopped");
        EXPECT_TRUE (dynamic_cast<WebViewFallback&> (*h->editor->fallback).texts.engineStopped);
        EXPECT_EQ (h->editor->loadError, "the web view helper stopped");
        EXPECT_FALSE (h->editor->pageReady);
        EXPECT_FALSE (h->editor->webView->isEmbeddedWindowShown()) << "the panel is hidden behind the page's window";
    }

    dynamic_cast<WebViewFallback&> (*a.editor->fallback).tryAgainButton.onClick();
    ASSERT_TRUE (a.waitForReady());
    ASSERT_TRUE (b.waitForReady()) << "the other editor came back with the first one's Try again";
    EXPECT_NE (HelperConnection::getRunningProcessId(), pid);
    EXPECT_EQ (a.editor->fallback, nullptr);
    EXPECT_EQ (b.editor->fallback, nullptr);
}

TEST (EditorEndToEnd, ARefusedDropSaysWhyAndLaterDropsStillWork)
{
    TestSite site;
    EditorHarness h (site.provider());
    ASSERT_TRUE (h.waitForReady());

    const auto folder = juce::File (juce::String (makeTempFolder ("quillmere-drop-")));
    const auto text = folder.getChildFile ("notes.txt");
    const auto wav = folder.getChildFile ("loop.wav");
    const auto huge = folder.getChildFile ("huge.wav");
    const auto bytes = makeWav (2000, 48000);
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
    {
        // Sparse: larger than any loop the page may send back, nothing written.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (loopLimits::maxFileBytes + 1) && out.writeByte (0));
    }

    // Every file drag is accepted, so the window never starts refusing drags.
    EXPECT_TRUE (h.editor->isInterestedInFileDrag ({ text.getFullPathName() }));
    h.editor->filesDropped ({ text.getFullPathName() }, 5, 5);
    auto refused = h.waitForAnswer ("loopError");
    EXPECT_EQ (refused["reason"].toString(), "Only WAV files can be auditioned");
    EXPECT_EQ (refused["name"].toString(), "notes.txt");

    h.processor.setUiState ({});
    h.editor->filesDropped ({ huge.getFullPathName() }, 5, 5);
    refused = h.waitForAnswer ("loopError");
    EXPECT_EQ (refused["reason"].toString(), "refused larger than 36 MB");
    EXPECT_EQ (refused["name"].toString(), "huge.wav");

    h.processor.setUiState ({});
    h.editor->filesDropped ({ wav.getFullPathName() }, 5, 5);
    const auto dropped = h.waitForAnswer ("dropped");
    EXPECT_EQ (juce::int64 (dropped["bytes"]), juce::int64 (bytes.getSize()));
    folder.deleteRecursively();
}

TEST (EditorEndToEnd, AnEditorInAHiddenHostWindowSendsNoFramesAndItsPageIsHidden)
{
    // The host's window, holding the editor as its child, as plug-in hosts do.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto host = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 788, 0, 0, 0);
    XMapWindow (display, host);
    XSync (display, False);

    TestSite site;
    QuillmereEditor::setResourceLookup (site.provider());
    QuillmereProcessor processor;
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->setVisible (true);
    editor->addToDesktop (0, (void*) host);
    ASSERT_TRUE (pumpUntil ([&] { return editor->pageReady; }, loadTimeoutMs));

    auto count = [&] {
        processor.setUiState ({});
        editor->webView->emitEventIfBrowserIsVisible ("vxCount", juce::var (new juce::DynamicObject()));
        juce::var answer;
        pumpUntil ([&] { answer = juce::JSON::parse (processor.getUiState()); return answer["kind"].toString() == "count"; }, loadTimeoutMs);
        return answer;
    };

    // Each change of state takes effect within a few seconds, however loaded
    // the machine; none is expected at a fixed moment.
    auto eventually = [&] (const std::function<bool()>& condition) {
        return pumpUntil ([&] {
            if (condition())
                return true;
            pumpFor (100);
            return false;
        },
                          loadTimeoutMs);
    };
    auto framesSoFar = [&] { return int (count()["frames"]); };
    auto framesStopped = [&] {
        const int before = framesSoFar();
        pumpFor (300);
        return framesSoFar() == before;
    };

    EXPECT_TRUE (eventually ([&] { return ! bool (count()["hidden"]); }));
    const int shownFrames = framesSoFar();
    EXPECT_TRUE (eventually ([&] { return framesSoFar() > shownFrames; })) << "frames flow while shown";

    // The host hides its window and keeps the editor.
    XUnmapWindow (display, host);
    XSync (display, False);
    EXPECT_TRUE (eventually ([&] { return bool (count()["hidden"]); }));
    ASSERT_TRUE (eventually (framesStopped));
    const int hiddenFrames = framesSoFar();
    pumpFor (1000);
    EXPECT_EQ (framesSoFar(), hiddenFrames) << "frames went to a hidden editor";

    XMapWindow (display, host);
    XSync (display, False);
    EXPECT_TRUE (eventually ([&] { return ! bool (count()["hidden"]); }));

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
    XDestroyWindow (display, host);
    XCloseDisplay (display);
}

namespace hostHandler
{
// Stand in for a GTK2 host's X error handler, which ends the host.
int errors = 0;
XErrorHandler handedOnTo = nullptr;

int count (Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

int countAndHandOn (Display* display, XErrorEvent* error)
{
    ++errors;
    return handedOnTo != nullptr ? handedOnTo (display, error) : 0;
}
} // namespace hostHandler

TEST (EditorEndToEnd, XErrorsOnTheEditorsOwnConnectionsNeverReachTheHostsHandler)
{
    QuillmereProcessor processor;
    auto* hostDisplay = XOpenDisplay (nullptr);
    ASSERT_NE (hostDisplay, nullptr);
    const auto before = XSetErrorHandler (hostHandler::count);

    // A request on a window that is gone, as a late focus request meets it.
    constexpr Window gone = 0x3fffff0;
    auto failOn = [] (Display* display) {
        XSetInputFocus (display, gone, RevertToParent, CurrentTime);
        XSync (display, False);
    };
    auto* juceDisplay = static_cast<Display*> (juceConnection());

    // The host's handler was in place before the first editor, or was put in
    // after one, even one that hands errors on to the handler it replaced (ours):
    // each new editor puts the guard in again.
    const struct
    {
        const char* when;
        XErrorHandler handler;
    } hosts[] = {
        { "first editor", hostHandler::count },
        { "the host's handler put back", hostHandler::count },
        { "a host handler that hands errors on", hostHandler::countAndHandOn },
    };
    for (const auto& host : hosts)
    {
        SCOPED_TRACE (host.when);
        hostHandler::handedOnTo = XSetErrorHandler (host.handler);
        hostHandler::errors = 0;
        QuillmereEditor editor (processor);

        failOn (juceDisplay);
        EXPECT_EQ (hostHandler::errors, 0) << "an error on JUCE's connection reached the host";

        failOn (hostDisplay);
        EXPECT_EQ (hostHandler::errors, 1) << "the host's own errors still reach it, once";
    }

    // Five editors open, each with its key forwarder's own connection: an
    // error on any of them (a key sent on for a window that is gone) stays
    // away from the host, and one on JUCE's connection too.
    {
        hostHandler::handedOnTo = XSetErrorHandler (hostHandler::count);
        hostHandler::errors = 0;
        std::vector<std::unique_ptr<QuillmereEditor>> editors;
        std::vector<std::unique_ptr<X11KeyForwarder>> forwarders;
        HostKeyReport space;
        space.vk = 32;
        for (int i = 0; i < 5; ++i)
        {
            editors.push_back (std::make_unique<QuillmereEditor> (processor));
            forwarders.push_back (std::make_unique<X11KeyForwarder>());
            EXPECT_FALSE (forwarders.back()->forward (gone, space));
            EXPECT_EQ (hostHandler::errors, 0) << "an error on the forwarder of editor " << i + 1 << " reached the host";
        }
        failOn (juceDisplay);
        EXPECT_EQ (hostHandler::errors, 0);

        // While the timer asks whether each editor is viewable, and while a
        // view is torn down, the host's own errors still reach it.
        withXErrorsIgnored ([&] { failOn (hostDisplay); });
        EXPECT_FALSE (isWindowViewable (gone));
        EXPECT_EQ (hostHandler::errors, 1) << "a host error went unseen while ours were ignored";
    }

    XSetErrorHandler (before);
    XCloseDisplay (hostDisplay);
}

TEST (EditorEndToEnd, EditorsMadeAndDroppedUnseenStartNoHelper)
{
    waitForNoHelper();
    TestSite site;
    QuillmereEditor::setResourceLookup (site.provider());
    QuillmereProcessor processor;

    // As hosts do to learn that an editor exists, and as a session with its
    // editor windows closed keeps one.
    for (int i = 0; i < 3; ++i)
        std::make_unique<QuillmereEditor> (processor).reset();
    {
        QuillmereEditor kept (processor);
        pumpFor (500);
        EXPECT_EQ (kept.fallback, nullptr);
    }

    EXPECT_TRUE (helperChildren().empty());
    EXPECT_EQ (site.requests->size(), 0);
    QuillmereEditor::setResourceLookup ({});
}

TEST (EditorEndToEnd, AWebProcessThatDiesUnderAStartedPageShowsThePanelAndTryAgainBringsItBack)
{
    TestSite site;
    EditorHarness h (site.provider());
    ASSERT_TRUE (h.waitForReady());
    const int helper = HelperConnection::getRunningProcessId();
    const auto webProcesses = childProcesses (helper, "WebKitWebProces");
    ASSERT_FALSE (webProcesses.empty());

    for (int pid : webProcesses)
        ::kill (pid, SIGKILL);

    ASSERT_TRUE (pumpUntil ([&] { return h.editor->fallback != nullptr; }, loadTimeoutMs)) << "the editor stayed dead";
    EXPECT_EQ (h.editor->fallback->getDescription(), "the web content process ended");
    EXPECT_EQ (h.editor->loadError, "the web content process ended");
    EXPECT_FALSE (h.editor->pageReady) << "frames would go on to a page that is gone";
    EXPECT_FALSE (h.editor->webView->isEmbeddedWindowShown()) << "the panel is hidden behind the page's window";

    // The helper lives on: Try again gives a new page in it.
    dynamic_cast<WebViewFallback&> (*h.editor->fallback).tryAgainButton.onClick();
    ASSERT_TRUE (h.waitForReady());
    EXPECT_EQ (h.editor->fallback, nullptr);
    EXPECT_EQ (HelperConnection::getRunningProcessId(), helper);
}

// Four editors in one helper: one web process serves every page, each
// editor hears its own page's "ready" and answers, and when that process dies
// every editor shows its panel and each Try again brings its page back.
TEST (EditorEndToEnd, FourEditorsShareOneWebProcessAndEachHearsOnlyItsOwnPage)
{
    TestSite site;
    std::vector<std::unique_ptr<EditorHarness>> editors;
    // The later ones take over pages loaded ahead, started or still starting.
    for (int i = 0; i < 4; ++i)
    {
        editors.push_back (i == 0 ? std::make_unique<EditorHarness> (site.provider())
                                  : std::make_unique<EditorHarness> (SameLookup {}, [] (QuillmereProcessor&) {}));
        ASSERT_TRUE (editors.back()->waitForReady()) << "editor " << i;
    }

    const int helper = HelperConnection::getRunningProcessId();
    auto webProcesses = [helper] { return childProcesses (helper, "WebKitWebProces"); };
    EXPECT_EQ (webProcesses().size(), 1u);

    auto eachHearsItsOwn = [&] (int round) {
        for (int i = 0; i < 4; ++i)
        {
            editors[size_t (i)]->processor.setUiState ({});
            editors[size_t (i)]->editor->webView->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", round * 10 + i } }));
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (int (editors[size_t (i)]->waitForAnswer ("echo")["n"]), round * 10 + i + 1) << "editor " << i;
    };
    eachHearsItsOwn (1);

    const auto killed = webProcesses();
    ASSERT_EQ (killed.size(), 1u);
    ::kill (killed[0], SIGKILL);

    for (int i = 0; i < 4; ++i)
    {
        auto& editor = *editors[size_t (i)]->editor;
        ASSERT_TRUE (pumpUntil ([&] { return editor.fallback != nullptr; }, loadTimeoutMs)) << "editor " << i;
        EXPECT_EQ (editor.fallback->getDescription(), "the web content process ended");
        EXPECT_TRUE (dynamic_cast<WebViewFallback&> (*editor.fallback).texts.engineStopped);
        EXPECT_FALSE (editor.pageReady);
    }

    // One Try again brings back every editor that lost its page with it.
    dynamic_cast<WebViewFallback&> (*editors[2]->editor->fallback).tryAgainButton.onClick();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (editors[size_t (i)]->waitForReady()) << "editor " << i << " stayed in its panel";

    EXPECT_EQ (HelperConnection::getRunningProcessId(), helper);
    EXPECT_TRUE (pumpUntil ([&] { return webProcesses().size() == 1u && webProcesses() != killed; }, loadTimeoutMs))
        << webProcesses().size() << " web processes";
    eachHearsItsOwn (2);
}

// The helper keeps a page loaded ahead; the next editor takes it over and
// answers it as if it had just said "ready", with its own state.
TEST (EditorEndToEnd, AnOpeningEditorTakesOverThePageLoadedAheadAndGivesItItsOwnState)
{
    TestSite site;
    EditorHarness a (site.provider());
    ASSERT_TRUE (a.waitForReady());
    ASSERT_TRUE (pumpUntil ([&] { return a.editor->webView->isPageDrawn(); }, loadTimeoutMs));
    EXPECT_FALSE (a.editor->webView->showsAdoptedPage()) << "nothing was loaded ahead of the first editor";
    ASSERT_TRUE (pumpUntil ([] { return HelperConnection::getRunning()->hasStartedSparePage(); }, loadTimeoutMs));
    const int servedBeforeB = site.requests->size();

    auto b = std::make_unique<EditorHarness> (SameLookup {}, [] (QuillmereProcessor& p) { p.setUiState ("state of b"); });
    ASSERT_TRUE (b->waitForReady());
    EXPECT_TRUE (b->editor->webView->showsAdoptedPage());
    EXPECT_EQ (b->editor->resourcesServed.load(), 0) << "the page had loaded everything before";
    EXPECT_EQ (site.requests->size(), servedBeforeB);

    auto count = [] (EditorHarness& h) {
        h.processor.setUiState ({});
        h.editor->webView->emitEventIfBrowserIsVisible ("vxCount", juce::var (new juce::DynamicObject()));
        return h.waitForAnswer ("count");
    };
    ASSERT_TRUE (pumpUntil ([&] { return b->editor->webView->isPageDrawn(); }, loadTimeoutMs));
    const auto heard = count (*b);
    EXPECT_EQ (heard["restored"].toString(), "state of b");
    EXPECT_GT (int (heard["frames"]), 0);
    EXPECT_FALSE (bool (heard["hidden"])) << "the page rests while it waits, not once it is shown";
    EXPECT_NE (count (a)["restored"].toString(), "state of b");

    // Once the taken page is up, the next one is loaded ahead.
    EXPECT_TRUE (pumpUntil ([] { return HelperConnection::getRunning()->hasStartedSparePage(); }, loadTimeoutMs));
    EXPECT_EQ (childProcesses (HelperConnection::getRunningProcessId(), "WebKitWebProces").size(), 1u);
}

TEST (EditorEndToEnd, AFloodOfResizeRequestsEndsAtTheNewestSizeInFewResizes)
{
    TestSite site;
    EditorHarness h (site.provider());
    ASSERT_TRUE (h.waitForReady());

    struct ResizeCounter : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { resizes += wasResized ? 1 : 0; }
        int resizes = 0;
    } counter;
    h.editor->addComponentListener (&counter);

    // Every request a different size, as a grip dragged without pause sends
    // them, and the newest one last.
    constexpr int count = 3000;
    // The editor applies at most the newest size per tick: a timer of the
    // same rate on the same thread counts the ticks, however slowly a loaded
    // machine delivers the flood.
    struct TickCounter : juce::Timer
    {
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    } ticks;
    ticks.startTimer (QuillmereEditor::tickMs);
    h.editor->webView->emitEventIfBrowserIsVisible (
        "vxFlood", object ({ { "count", count }, { "message", object ({ { "type", "resizeEditor" }, { "grow", true } }) } }));
    ASSERT_TRUE (pumpUntil ([&] { return h.waitForAnswer ("flooded", 1).isObject(); }, loadTimeoutMs));
    // The newest size, as far as the screen has room for it.
    const auto newest = windowFit::fitRequest ({ 900 + (count - 1) % 1500, 598 + (count - 1) % 900 }, h.editor->screenRoom);
    EXPECT_TRUE (pumpUntil ([&] { return h.editor->getWidth() == newest.width && h.editor->getHeight() == newest.height; },
                            loadTimeoutMs))
        << h.editor->getWidth() << "x" << h.editor->getHeight();
    ticks.stopTimer();
    EXPECT_LE (counter.resizes, ticks.ticks + 2) << "over " << ticks.ticks << " ticks";
    h.editor->removeComponentListener (&counter);
}

TEST (EditorEndToEnd, AnEditorOpensInThePagesLastBackgroundAndNeverShowsAnother)
{
    constexpr juce::uint32 skin = 0x336699;
    TestSite site;

    {
        EditorHarness first (site.provider());
        ASSERT_TRUE (first.waitForReady());
        first.editor->webView->emitEventIfBrowserIsVisible ("vxSkin", object ({ { "colour", "#336699" } }));
        ASSERT_TRUE (pumpUntil ([&] { return first.editor->webView->getBackgroundColour().getARGB() == (0xff000000u | skin); },
                                loadTimeoutMs));
    }

    // Cold: a new helper, which learns the colour from the data folder.
    waitForNoHelper();

    QuillmereEditor::setResourceLookup (site.provider());
    QuillmereProcessor processor;
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Every look at the screen, from the moment the window is up until the
    // page has drawn, finds the page's colour.
    std::map<juce::uint32, int> seen;
    const auto until = juce::Time::getMillisecondCounter() + loadTimeoutMs;
    auto look = [&] {
        if (auto* peer = editor->getPeer(); peer != nullptr && isWindowViewable ((unsigned long) peer->getNativeHandle()))
            for (auto [x, y] : { std::pair { 20, 20 }, std::pair { 600, 400 }, std::pair { 1180, 770 } })
                ++seen[windowPixel ((unsigned long) peer->getNativeHandle(), x, y)];
    };
    while (! editor->pageReady && juce::Time::getMillisecondCounter() < until)
    {
        look();
        pumpFor (5);
    }
    for (int i = 0; i < 50; ++i)
    {
        look();
        pumpFor (10);
    }
    ASSERT_TRUE (editor->pageReady);

    for (const auto& [pixel, times] : seen)
        EXPECT_EQ (pixel, skin) << std::hex << "seen 0x" << pixel << std::dec << " " << times << " times";

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
