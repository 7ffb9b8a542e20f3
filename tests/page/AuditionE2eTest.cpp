// The real page in the real editor under Xvfb, with the embedded starter
// loops: a script added to the page picks the first starter loop from the
// footer's menu, and the frames that follow carry the loop in their scope.
// The test stands in for the audio device, running 480-sample blocks at
// 48 kHz in real time, and reports how long the loop took to be heard.
#include "tests/page/DrivenPage.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int timeoutMs = hangGuardMs;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// Runs before the page's own script. "picking" goes out just before the click; once a frame's
// scope carries a drum loop's level (above -21 dBFS, far over the effect's
// own hiss), its peak comes back as the page state.
const char* const driver = R"(<script>
window.addEventListener("load", async () => {
  const backend = window.__JUCE__.backend;
  const send = (m) => backend.emitEvent("vxToNative", m);
  let picked = false;
  let reported = false;
  backend.addEventListener("quillmereFrame", (frame) => {
    if (!picked || reported || typeof frame.scope !== "string") return;
    const bytes = atob(frame.scope);
    let peak = 0;
    for (let i = 0; i + 1 < bytes.length; i += 2) {
      const v = (bytes.charCodeAt(i) | (bytes.charCodeAt(i + 1) << 8)) << 16 >> 16;
      peak = Math.max(peak, Math.abs(v));
    }
    if (peak > 3000) {
      reported = true;
      send({ type: "uiState", json: "scope peak " + peak });
    }
  });
  (await waitFor(() => document.querySelector(".quillmere button.lbtn"), 20)).click();
  const first = await waitFor(() => document.querySelector(".lmenu .lrow [role=menuitem]"), 20);
  send({ type: "uiState", json: "picking" });
  picked = true;
  clickedAt = performance.now();
  first.click();
});
</script>)";

// When the page last asked for a WAV file (message thread).
double wavServedMs = -1.0;

// Blocks of silent input, as many as real time has asked for since start.
class RealTimeHost
{
public:
    explicit RealTimeHost (QuillmereProcessor& p) : processor (p), buffer (2, blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        start = juce::Time::getMillisecondCounterHiRes();
    }

    // Runs the blocks that are due. Until armed the loudest block is kept (the
    // effect's own hiss on silence); once armed, the time of the first block
    // that carries the loop.
    void run (bool armed)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto due = (long long) ((now - start) * sampleRate / 1000.0 / blockSize);
        for (; blocks < due; ++blocks)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            const auto level = buffer.getMagnitude (0, blockSize);
            if (! armed)
                quietPeak = std::max (quietPeak, level);
            else if (firstAudibleMs < 0.0 && level > loopLevel)
                firstAudibleMs = start + (double) (blocks + 1) * blockSize * 1000.0 / sampleRate;
        }
    }

    static constexpr float loopLevel = 0.05f;
    double firstAudibleMs = -1.0;
    float quietPeak = 0.0f;

private:
    QuillmereProcessor& processor;
    juce::AudioBuffer<float> buffer;
    double start = 0.0;
    long long blocks = 0;
};

TEST (PageEndToEnd, StarterLoopPickedFromTheMenuReachesTheScope)
{
    QuillmereProcessor processor;
    RealTimeHost host (processor);
    QuillmereEditor::setResourceLookup (drivenPage (driver, [] (const juce::String& request) {
        if (request.endsWith (".wav"))
            wavServedMs = juce::Time::getMillisecondCounterHiRes();
    }));
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    double pickedMs = -1.0;
    ASSERT_TRUE (pumpUntil ([&] {
        host.run (false);
        if (pickedMs < 0.0 && processor.getUiState() == "picking")
            pickedMs = juce::Time::getMillisecondCounterHiRes();
        return pickedMs >= 0.0;
    },
                            timeoutMs))
        << processor.getUiState();

    // The starter's tempo is known once the native side has decoded its "loop" message.
    double decodedMs = -1.0;
    EXPECT_TRUE (pumpUntil ([&] {
        host.run (true);
        if (decodedMs < 0.0 && processor.loopBpm.load() > 0.0)
            decodedMs = juce::Time::getMillisecondCounterHiRes();
        return processor.getUiState().startsWith ("scope peak ");
    },
                            timeoutMs))
        << processor.getUiState();

    // Before the pick the effect only adds its hiss to silence.
    EXPECT_LT (host.quietPeak, RealTimeHost::loopLevel);
    ASSERT_GE (host.firstAudibleMs, pickedMs);
    // A figure for the README, not a check: speed is measured, never asserted.
    std::printf ("[ figure ] starter loop pick to first audible block at 48 kHz: %.0f ms"
                 " (file served at %.0f ms, loop decoded at %.0f ms)\n",
                 host.firstAudibleMs - pickedMs, wavServedMs - pickedMs, decodedMs - pickedMs);

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
    processor.releaseResources();
}
} // namespace
