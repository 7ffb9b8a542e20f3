#pragma once

#include "HelperLauncher.h"
#include "SocketIo.h"
#include "WireProtocol.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <memory>

class WebBrowserView;

// The one quillmere-webview helper of this process and the socket to it.
// Every web view of the process shares it (two helpers writing one WebKit data
// folder can lose local-storage writes); it stays warm for a while after its
// last view has closed, so that a window closed and opened again, and the
// throwaway editors hosts make, cost no new start.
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

    // Opens a view in the helper; its first paint uses the given colour.
    std::uint32_t addView (WebBrowserView& view, juce::Colour background);

    // Asks the helper to close the view and returns at once. The last view
    // leaves the helper warm for getWarmTimeMs.
    void removeView (std::uint32_t viewId);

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

    // How long a helper stays after its last view closed.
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
    static constexpr std::size_t maxBytesPerTurn = 4u * 1024u * 1024u;

private:
    HelperConnection() = default;

    bool start (const juce::File& helperFile, const juce::File& dataFolder, juce::String& whyNot);
    void onReadable();
    void dispatch (wire::Message& message);
    void timerCallback() override;
    void afterSend (wire::SendQueue::State state);
    void fail (int killAfterMs);
    void loseConnection (const juce::String& reason, int killAfterMs);

    int fd = -1;
    std::shared_ptr<helperLauncher::Launch> launch;
    wire::FrameReceiver receiver;
    wire::SendQueue outgoing;
    std::map<std::uint32_t, WebBrowserView*> views;
    std::uint32_t nextViewId = 1;
    juce::String runtimeVersion;
};
