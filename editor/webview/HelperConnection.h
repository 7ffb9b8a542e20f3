#pragma once

#include "HelperLauncher.h"
#include "HelperView.h"
#include "SocketIo.h"
#include "SparePage.h"
#include "WebResource.h"
#include "WireProtocol.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

// The one quillmere-webview helper of this process and the socket to it.
// Every web view of the process shares it (two helpers writing one WebKit data
// folder can lose local-storage writes), and it keeps a page loaded ahead for
// the next view. It stays warm for a while after its last view has closed, so
// that a window closed and opened again, and the throwaway editors hosts
// make, cost no new start; and for a while after JUCE shuts down (a host does
// that when it removes the last instance), for the next instance to find it.
//
// Nothing here waits for the helper: it starts on the launcher's thread,
// messages that the socket cannot take at once wait in a bounded queue, a
// helper that takes nothing for a while counts as lost, and each turn of the
// event loop handles a bounded share of what the helper sent.
// Message thread only.
class HelperConnection : public std::enable_shared_from_this<HelperConnection>,
                         private juce::Timer
{
public:
    ~HelperConnection() override;

    // The running connection, or a new one whose helper starts in the
    // background on the given data folder. Null when no helper can be
    // started here (no display, no helper binary, no socket).
    static std::shared_ptr<HelperConnection> acquire (const juce::File& dataFolder, juce::String& whyNot);

    // Why acquire would fail now, or empty; checks nothing that takes time.
    static juce::String whyNoHelper();

    // Opens a view in the helper; its first paint uses the given colour, and
    // its page is laid out at the given size until it is embedded. A view
    // that is not shown (a page loaded ahead) keeps no helper warm.
    std::uint32_t addView (HelperView& view, juce::Colour background, juce::Point<int> size, bool shown = true);

    // Asks the helper to close the view and returns at once. The last shown
    // view leaves the helper warm for getWarmTimeMs.
    void removeView (std::uint32_t viewId);

    // Keeps a page of this kind loaded ahead, unless one is already; one of
    // another kind is closed.
    void keepSparePage (const SparePageKind& kind, juce::Colour background, juce::Point<int> size);

    // The page loaded ahead, when it fits: the view takes it over.
    std::optional<SparePage::Handover> adoptSparePage (const juce::String& key, const juce::String& url, HelperView& view);

    // True while a page loaded ahead has started and waits for a view.
    bool hasStartedSparePage() const { return spare != nullptr && spare->hasStarted() && ! spare->isLost(); }

    // Answers one request of one view, if both are still there when it comes;
    // callable once, from any thread.
    static WebResourceResponder responderFor (std::weak_ptr<HelperConnection> connection, std::uint32_t viewId,
                                              std::uint32_t requestId);

    // Queues the message for the helper; never blocks. False once the helper is lost.
    bool send (const wire::Message& message);
    bool isAlive() const { return fd >= 0; }

    juce::String getRuntimeVersion() const { return runtimeVersion; }

    // Process id of the helper once started, 0 before and after.
    int getProcessId() const;

    // Bytes waiting for the helper to take them.
    std::size_t getPendingBytes() const { return outgoing.pendingBytes(); }

    // Where the helper binary is looked for: beside the binary holding this code.
    static juce::File getDefaultHelperFile();
    static void setHelperFileForTesting (const juce::File& file);

    // How long a helper stays after its last view closed, and after JUCE shut down.
    static int getWarmTimeMs();
    static void setWarmTimeForTesting (int ms);

    // WebKitGTK's version as the helper binary reports it, asked in the
    // background; empty with pending set while it is being asked, or with
    // failureCode set (an errno, or the helper's exit status) when it could not tell.
    static juce::String queryRuntimeVersion (int& failureCode, bool& pending);

    // Process id of the running helper, 0 when none.
    static int getRunningProcessId();

    // The connection to the running helper, null when none.
    static std::shared_ptr<HelperConnection> getRunning();

    // Most messages handled, and bytes read, in one turn of the event loop.
    static constexpr int maxMessagesPerTurn = 64;
    static constexpr std::size_t maxBytesPerTurn = 1024u * 1024u;

private:
    HelperConnection() = default;

    bool start (const juce::File& helperFile, const juce::File& dataFolder, juce::String& whyNot);
    void listen();
    void onReadable();
    void dispatch (wire::Message& message);
    void timerCallback() override;
    void afterSend (wire::SendQueue::State state);
    void fail (int killAfterMs);
    void loseConnection (const juce::String& reason, int killAfterMs);
    int shownViews() const;

    // JUCE is shutting down: the helper is told to end by itself after its
    // warm time, and nothing of JUCE's is used until the next lifetime
    // takes the connection up again.
    friend class WarmKeeper;
    void leaveJuce();
    bool outsideJuce = false;

    struct Entry
    {
        HelperView* view = nullptr;
        bool shown = true;
    };

    int fd = -1;
    std::shared_ptr<helperLauncher::Launch> launch;
    wire::FrameReceiver receiver;
    wire::SendQueue outgoing;
    std::map<std::uint32_t, Entry> views;
    std::uint32_t nextViewId = 1;
    juce::String runtimeVersion;

    // Last: it closes its view through the members above.
    std::unique_ptr<SparePage> spare;
};
