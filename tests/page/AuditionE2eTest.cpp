// The real page in the real editor under Xvfb, with the embedded starter
// loops: a script added to the page picks a starter loop from the footer's
// menu, and the frames that follow carry the loop in their scope. The test
// stands in for the audio device, running 480-sample blocks at 48 kHz in
// real time, and reports how long the loop took to be heard: once for a
// click straight after the menu opens, once for a click after the pointer
// rested on the row as a user's does.
#include "tests/page/DrivenPage.h"
#include "tests/webview/XvfbSession.h"

#include "ProcessorProbe.h"
#include "editor/QuillmereEditor.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr int timeoutMs = hangGuardMs;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// Runs before the page's own script. Two picks: the first starter clicked
// straight after the menu opens, then (once the first is stopped and the
// scope is quiet again) the second starter clicked after the pointer rested
// on its row for 300 ms, as a user's does. "picking N" goes out just before
// each click. The native side decides when each loop is heard; the page only
// waits for a frame whose scope carries a drum loop's level (above -21 dBFS,
// far over the effect's own hiss) before it goes on, and says "heard N".
const char* const driver = R"(<script>
window.addEventListener("load", async () => {
  const backend = window.__JUCE__.backend;
  const send = (m) => backend.emitEvent("vxToNative", m);
  let listening = 0;
  let peak = 0;
  backend.addEventListener("quillmereFrame", (frame) => {
    if (typeof frame.scope !== "string") return;
    const bytes = atob(frame.scope);
    peak = 0;
    for (let i = 0; i + 1 < bytes.length; i += 2) {
      const v = (bytes.charCodeAt(i) | (bytes.charCodeAt(i + 1) << 8)) << 16 >> 16;
      peak = Math.max(peak, Math.abs(v));
    }
    if (listening && peak > 3000) {
      send({ type: "uiState", json: "heard " + listening });
      listening = 0;
    }
  });
  const pick = async (row, restMs) => {
    (await waitFor(() => document.querySelector(".quillmere button.lbtn"), 20)).click();
    const item = await waitFor(() => document.querySelectorAll(".lmenu .lrow [role=menuitem]")[row], 20);
    if (restMs > 0) {
      item.dispatchEvent(new PointerEvent("pointerenter"));
      await new Promise((done) => setTimeout(done, restMs));
    }
    send({ type: "uiState", json: "picking " + (row + 1) });
    listening = row + 1;
    item.click();
    await waitFor(() => listening === 0, 20);
  };
  await pick(0, 0);
  send({ type: "stop" });
  // Quiet again: well under the level the test listens for.
  await waitFor(() => peak < 1000, 20);
  await pick(1, 300);
});
</script>)";

// Sends the longest file accepted, ten minutes of mono 16-bit at 22.05 kHz
// (26 MB, 35 MB of base64), as the page's "loop" message, once the page runs.
const char* const longFileDriver = R"(<script>
window.addEventListener("load", async () => {
  await waitFor(() => document.querySelector(".quillmere button.lbtn"), 20);
  const frames = 22050 * 600;
  const file = new Uint8Array(44 + frames * 2);
  const view = new DataView(file.buffer);
  const text = (at, s) => { for (let i = 0; i < 4; i++) file[at + i] = s.charCodeAt(i); };
  text(0, "RIFF"); view.setUint32(4, 36 + frames * 2, true); text(8, "WAVE"); text(12, "fmt ");
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, 22050, true); view.setUint32(28, 44100, true); view.setUint16(32, 2, true);
  view.setUint16(34, 16, true); text(36, "data"); view.setUint32(40, frames * 2, true);
  for (let i = 0; i < frames; i++) view.setInt16(44 + 2 * i, Math.round(8000 * Math.sin(i / 20)), true);
  const parts = [];
  for (let i = 0; i < file.length; i += 32768) parts.push(String.fromCharCode.apply(null, file.subarray(i, i + 32768)));
  const base64 = btoa(parts.join(""));
  const send = (m) => window.__JUCE__.backend.emitEvent("vxToNative", m);
  send({ type: "uiState", json: "sending" });
  send({ type: "loop", name: "ten minutes", bpm: 100, base64 });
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
    // that carries a loop installed since.
    void run (bool armed)
    {
        const bool newLoop = ProcessorProbe { processor }.installedLoop().get() != loopAtArming;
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
            else if (firstAudibleMs < 0.0 && newLoop && level > loopLevel)
                firstAudibleMs = start + (double) (blocks + 1) * blockSize * 1000.0 / sampleRate;
        }
    }

    // Listens for the next loop, from the block due now on: "play" may first
    // resume the loop installed before, which does not count.
    void rearm()
    {
        run (false);
        firstAudibleMs = -1.0;
        loopAtArming = ProcessorProbe { processor }.installedLoop().get();
    }

    static constexpr float loopLevel = 0.05f;
    double firstAudibleMs = -1.0;
    float quietPeak = 0.0f;

private:
    QuillmereProcessor& processor;
    juce::AudioBuffer<float> buffer;
    double start = 0.0;
    long long blocks = 0;
    const void* loopAtArming = nullptr;
};

TEST (PageEndToEnd, StarterLoopsPickedFromTheMenuReachTheScope)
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

    const char* const ways[] = { "clicked at once", "clicked after the pointer rested 300 ms" };
    for (int pick = 1; pick <= 2; ++pick)
    {
        const auto picking = "picking " + juce::String (pick);
        const double tempoBefore = processor.loopBpm.load();
        double pickedMs = -1.0;
        double takenMs = -1.0;
        ASSERT_TRUE (pumpUntil ([&] {
            host.run (pickedMs >= 0.0);
            if (takenMs < 0.0 && processor.loopBpm.load() != tempoBefore)
                takenMs = juce::Time::getMillisecondCounterHiRes();
            if (pickedMs < 0.0 && processor.getUiState() == picking)
            {
                pickedMs = juce::Time::getMillisecondCounterHiRes();
                host.rearm();
            }
            return pickedMs >= 0.0;
        },
                                timeoutMs))
            << processor.getUiState();

        // The starter's tempo is known once the native side has taken its "loop" message.
        EXPECT_TRUE (pumpUntil ([&] {
            host.run (true);
            if (takenMs < 0.0 && processor.loopBpm.load() != tempoBefore)
                takenMs = juce::Time::getMillisecondCounterHiRes();
            return processor.getUiState() == "heard " + juce::String (pick) && host.firstAudibleMs >= 0.0;
        },
                                timeoutMs))
            << processor.getUiState();

        if (pick == 1)
        {
            // Before the pick the effect only adds its hiss to silence.
            EXPECT_LT (host.quietPeak, RealTimeHost::loopLevel);
        }
        ASSERT_GE (host.firstAudibleMs, pickedMs);
        // A figure for the README, not a check: speed is measured, never asserted.
        std::printf ("[ figure ] starter loop %s to first audible block at 48 kHz: %.0f ms"
                     " (file served at %.0f ms, loop taken at %.0f ms)\n",
                     ways[pick - 1], host.firstAudibleMs - pickedMs, wavServedMs - pickedMs, takenMs - pickedMs);
    }

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
    processor.releaseResources();
}

// The longest file accepted, sent as the page sends it: its way through the
// socket, the page message's parse, the decode and the preparation never
// hold the host's message thread for long. The longest turn of the message
// loop is reported, not checked.
TEST (PageEndToEnd, ATenMinuteFileFromThePageIsTakenWithoutHoldingTheHost)
{
    QuillmereProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    QuillmereEditor::setResourceLookup (drivenPage (longFileDriver));
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    ASSERT_TRUE (pumpUntil ([&] { return processor.getUiState() == "sending"; }, timeoutMs)) << processor.getUiState();

    // Every turn of the message loop is timed, until the file is taken and prepared.
    ProcessorProbe probe { processor };
    const auto taken = [&] {
        const auto source = probe.loopSource();
        return source != nullptr && source->name == "ten minutes" && ! probe.preparing();
    };
    double longestTurnMs = 0.0;
    const auto until = juce::Time::getMillisecondCounter() + 120000u;
    while (! taken() && juce::Time::getMillisecondCounter() < until)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const bool dispatched = juce::dispatchNextMessageOnSystemQueue (true);
        longestTurnMs = std::max (longestTurnMs, juce::Time::getMillisecondCounterHiRes() - start);
        if (! dispatched)
            juce::Thread::sleep (1);
    }
    ASSERT_TRUE (taken());
    EXPECT_EQ (probe.loopSource()->audio.getNumSamples(), 22050 * 600);
    std::printf ("[ figure ] ten-minute file from the page: longest turn of the host's message thread %.0f ms\n",
                 longestTurnMs);

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
} // namespace
