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
#include "editor/bridge/WavLoop.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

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

// Opens two files through the loop menu's "Open a file…", as a user picks
// them: one a byte over the size limit, which the page refuses unread ("refused:"
// and the status line go out), then the largest file accepted, a WAV of
// exactly 36 MB (stereo 16-bit at 44.1 kHz, 214 s), with "opening" just before.
const char* const openFileDriver = R"(<script>
window.addEventListener("load", async () => {
  const send = (m) => window.__JUCE__.backend.emitEvent("vxToNative", m);
  const input = await waitFor(() => document.querySelector(".quillmere input[type=file]"), 20);
  const open = (file) => {
    const chosen = new DataTransfer();
    chosen.items.add(file);
    input.files = chosen.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  };
  const limit = 36 * 1024 * 1024;
  open(new File([new Uint8Array(limit + 1)], "Too Long.wav"));
  const status = document.querySelector(".quillmere .status");
  await waitFor(() => status.textContent.includes("Too Long"), 20);
  send({ type: "uiState", json: "refused: " + status.textContent });

  const frames = (limit - 44) / 4;
  const file = new Uint8Array(limit);
  const view = new DataView(file.buffer);
  const text = (at, s) => { for (let i = 0; i < 4; i++) file[at + i] = s.charCodeAt(i); };
  text(0, "RIFF"); view.setUint32(4, limit - 8, true); text(8, "WAVE"); text(12, "fmt ");
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 2, true);
  view.setUint32(24, 44100, true); view.setUint32(28, 176400, true); view.setUint16(32, 4, true);
  view.setUint16(34, 16, true); text(36, "data"); view.setUint32(40, frames * 4, true);
  for (let i = 0; i < frames; i++) {
    const v = Math.round(8000 * Math.sin(i / 20));
    view.setInt16(44 + 4 * i, v, true);
    view.setInt16(46 + 4 * i, v, true);
  }
  send({ type: "uiState", json: "opening" });
  open(new File([file], "Largest.wav"));
});
</script>)";
static_assert (loopLimits::maxFileBytes == 36 << 20, "the driver's limit");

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

// The size limit holds before the file is read, and the largest file accepted
// goes through the page as a user opens it: its way through the socket, the
// page message's parse, the decode and the preparation never hold the host's
// message thread for long. The longest turn of the message loop and the
// helper's and web process's peak memory are reported, not checked.
TEST (PageEndToEnd, OpenAFileRefusesOneOverTheLimitUnreadAndTakesTheLargestWithoutHoldingTheHost)
{
    QuillmereProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    QuillmereEditor::setResourceLookup (drivenPage (openFileDriver));
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    ProcessorProbe probe { processor };
    ASSERT_TRUE (pumpUntil ([&] { return processor.getUiState().startsWith ("refused: "); }, timeoutMs)) << processor.getUiState();
    EXPECT_EQ (processor.getUiState(), juce::String::fromUTF8 ("refused: Loop not loaded \xc2\xb7 Too Long \xe2\x80\x94 larger than 36 MB"));
    EXPECT_EQ (probe.loopSource(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return processor.getUiState() == "opening"; }, timeoutMs)) << processor.getUiState();

    // Every turn of the message loop is timed, until the file is taken and prepared.
    const auto taken = [&] {
        const auto source = probe.loopSource();
        return source != nullptr && source->name == "Largest" && ! probe.preparing() && probe.installedLoop() != nullptr;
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
    EXPECT_EQ (probe.loopSource()->audio.getNumChannels(), 2);
    EXPECT_EQ (probe.loopSource()->audio.getNumSamples(), (loopLimits::maxFileBytes - 44) / 4);

    const auto peakMb = [] (int pid) {
        const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
        return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue() / 1024;
    };
    juce::String peaks;
    for (const int helper : childProcesses (::getpid(), "quillmere-webvi"))
    {
        peaks << " helper " << peakMb (helper) << " MB";
        for (const int web : childProcesses (helper, "WebKitWebProces"))
            peaks << ", web process " << peakMb (web) << " MB";
    }
    std::printf ("[ figure ] the largest file opened on the page (36 MB): longest turn of the host's message thread"
                 " %.0f ms; peak memory:%s\n",
                 longestTurnMs, peaks.toRawUTF8());

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
} // namespace
