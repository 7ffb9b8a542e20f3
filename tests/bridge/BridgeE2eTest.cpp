// The bridge end to end: the real editor, processor, helper and WebKitGTK
// under Xvfb. A small page of our own turns a knob the way the real page
// does and reports which host values its frames carry.
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr int timeoutMs = hangGuardMs;

// After its first frame the page sets Drive as a knob drag does ("params"
// with the plain value, "hostParam" with the normalised one); every host
// value for Mix that a frame carries comes back as the page state.
const char* const knobPage = R"(<!doctype html>
<html><body><script>
const backend = window.__JUCE__.backend;
const send = (m) => backend.emitEvent("vxToNative", m);
let turned = false;
backend.addEventListener("quillmereFrame", (frame) => {
  if (!turned) {
    turned = true;
    send({ type: "params", p: { drive: 0.8 } });
    send({ type: "hostParam", values: { drive: 0.8 } });
  }
  for (const h of frame.host || [])
    if (h.t === "mix")
      send({ type: "uiState", json: "mix " + h.v.toFixed(3) + " in frame with scopeN " + frame.scopeN });
});
send({ type: "ready" });
</script></body></html>)";

WebResourceProvider knobSite()
{
    return [] (const juce::String& request) -> std::optional<WebResource> {
        if (request.isNotEmpty() && request != "plugin.html")
            return std::nullopt;

        WebResource page;
        const juce::String text (knobPage);
        page.data.resize (text.getNumBytesAsUTF8());
        std::memcpy (page.data.data(), text.toRawUTF8(), page.data.size());
        page.mimeType = "text/html";
        return page;
    };
}

TEST (BridgeEndToEnd, KnobFromThePageMovesTheParameterAndHostChangesComeBack)
{
    QuillmereProcessor processor;
    QuillmereEditor::setResourceLookup (knobSite());
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* drive = processor.apvts.getParameter ("drive");
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (drive->getValue() - 0.8f) < 1e-6f; }, timeoutMs));

    auto* mix = processor.apvts.getParameter ("mix");
    mix->setValueNotifyingHost (0.3f);
    EXPECT_TRUE (pumpUntil ([&] { return processor.getUiState() == "mix 0.300 in frame with scopeN 1024"; }, timeoutMs))
        << processor.getUiState();

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
} // namespace
