// MIDI learn in the real editor under Xvfb: a controller reaches the effect in
// its audio blocks, as a host sends it, and the page learns it for the control
// pressed and is then driven by it. A script added to the page plays the user.
#include "tests/page/DrivenPage.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr int timeoutMs = hangGuardMs;

// Waits for the frames to say that MIDI can arrive, starts learning, presses
// Crunch, and tells the test through the page state, with whether the learn
// note fits the status line.
const char* const driver = R"(<script>
window.addEventListener("load", async () => {
  const midi = await waitFor(() => document.querySelector(".quillmere .tb.midi"));
  await waitFor(() => (midi.getAttribute("data-tip") || "").startsWith("MIDI learn"));
  midi.click();
  const status = document.querySelector(".quillmere .status");
  await waitFor(() => status.textContent.startsWith("MIDI learn"));
  const fits = status.scrollWidth <= status.clientWidth;
  const knob = document.querySelector('.mac .knob[data-k="crunch"]');
  knob.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, cancelable: true, pointerId: 1, button: 0, buttons: 1 }));
  await waitFor(() => status.textContent === "Move a controller for Crunch");
  window.__JUCE__.backend.emitEvent("vxToNative", { type: "uiState", json: JSON.stringify({ e2e: "waiting", fits }) });
});
</script>)";

void sendController (QuillmereProcessor& processor, int value)
{
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, value), 10);
    processor.processBlock (block, midi);
}

juce::var pageState (QuillmereProcessor& processor)
{
    return juce::JSON::parse (processor.getUiState());
}

TEST (PageEndToEnd, AControllerFromTheHostLearnsTheControlPressedThenDrivesIt)
{
    QuillmereProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    QuillmereEditor::setResourceLookup (drivenPage (driver));
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    ASSERT_TRUE (pumpUntil ([&] { return pageState (processor)["e2e"].toString() == "waiting"; }, timeoutMs));
    EXPECT_TRUE ((bool) pageState (processor)["fits"]) << "the learn note is cut by the status line";

    sendController (processor, 5);
    EXPECT_TRUE (pumpUntil ([&] { return pageState (processor)["midi"]["crunch"]["cc"].toString() == "74"; }, timeoutMs))
        << processor.getUiState();
    EXPECT_EQ ((int) pageState (processor)["midi"]["crunch"]["ch"], 0);

    auto* crunch = processor.apvts.getParameter ("crunch");
    sendController (processor, 127);
    EXPECT_TRUE (pumpUntil ([&] { return crunch->getValue() == 1.0f; }, timeoutMs)) << crunch->getValue();
    sendController (processor, 0);
    EXPECT_TRUE (pumpUntil ([&] { return crunch->getValue() == 0.0f; }, timeoutMs)) << crunch->getValue();

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
} // namespace
