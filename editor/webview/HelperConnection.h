#pragma once

#include "WireProtocol.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class WebBrowserView;

// The one quillmere-webview helper of this process and the socket to it.
// Every web view of the process shares it (two helpers writing one WebKit data
// folder can lose local-storage writes); it ends when the last view lets go.
// Message thread only.
class HelperConnection : public std::enable_shared_from_this<HelperConnection>
{
public:
    ~HelperConnection();

    // The running connection, or a new one with its helper started on the
    // given data folder. Null when the helper cannot be started (no display,
    // no helper binary, no socket).
    static std::shared_ptr<HelperConnection> acquire (const juce::File& dataFolder, juce::String& whyNot);

    std::uint32_t addView (WebBrowserView& view);

    // Asks the helper to close the view and waits (bounded) until it has, so
    // that the embedding window outlives the plug it holds.
    void removeView (std::uint32_t viewId);

    // False once the socket has failed; nothing is sent after that.
    bool send (const wire::Message& message);
    bool isAlive() const { return fd >= 0; }

    juce::String getRuntimeVersion() const { return runtimeVersion; }
    int getProcessId() const { return pid; }

    // Where the helper binary is looked for: beside the binary holding this code.
    static juce::File getDefaultHelperFile();
    static void setHelperFileForTesting (const juce::File& file);

    // WebKitGTK's version as the helper binary reports it when asked, without
    // a display; kept once known. Empty with failureCode set (an errno,
    // or the helper's exit status) when the helper cannot tell.
    static juce::String queryRuntimeVersion (int& failureCode);

    // Process id of the running helper, 0 when none.
    static int getRunningProcessId();

private:
    HelperConnection() = default;

    bool start (const juce::File& helperFile, const juce::File& dataFolder, juce::String& whyNot);
    void onReadable();
    bool readAvailable();
    void dispatch (wire::Message& message);
    void dispatchQueued();
    void fail();
    void loseConnection();

    int fd = -1;
    int pid = 0;
    wire::FrameReader reader;
    std::map<std::uint32_t, WebBrowserView*> views;
    std::uint32_t nextViewId = 1;
    juce::String runtimeVersion;

    // Frames that arrived while removeView waited for its answer.
    std::vector<wire::Message> queued;
    std::uint32_t awaitedClose = 0;
    bool closeSeen = false;
};
