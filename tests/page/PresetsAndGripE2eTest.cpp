// The real page in the real editor under Xvfb: a preset saved from the
// browser lands on disk and a delete moves it to the trash; a preset folder
// larger than the link to the page holds leaves the editor working; dragging
// the resize grip resizes the editor. A script added to the page plays the user,
// one step for each page state the test hands over.
#include "tests/page/DrivenPage.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr int timeoutMs = hangGuardMs;

// Runs before the page's own script. "save" at start, then "delete" and "grip" when a restored
// page state names them.
const char* const driver = R"(<script>
const type = (field, text) => {
  field.value = text;
  field.dispatchEvent(new Event("input", { bubbles: true }));
};
async function save() {
  (await waitFor(() => document.querySelector(".quillmere .sv"))).click();
  type(await waitFor(() => document.querySelector(".br-save input")), "  ..E2E: Kit  ");
  document.querySelector(".br-save .go").click();
}
async function remove() {
  if (document.querySelector(".browser").hidden) document.querySelector(".pname").click();
  document.querySelector('.br-cats [data-c="User"]').click();
  const control = () => document.querySelector('.br-grid .del[aria-label="Delete E2E Kit"]');
  (await waitFor(control)).click();
  control().click();
}
function grip() {
  const el = document.querySelector('[role="separator"][aria-label="Resize window"]');
  const at = (type, x) => el.dispatchEvent(new PointerEvent(type, {
    bubbles: true, cancelable: true, pointerId: 1, button: 0, buttons: 1, screenX: x, screenY: 500 }));
  at("pointerdown", 1000);
  at("pointermove", 900);
  at("pointerup", 800);
}
window.addEventListener("load", () => {
  const backend = window.__JUCE__.backend;
  backend.addEventListener("vxRestore", (payload) => {
    if (payload.uiState === "{\"e2e\":\"delete\"}") remove();
    if (payload.uiState === "{\"e2e\":\"grip\"}") grip();
  });
  save();
});
</script>)";

// HOME points at a fresh folder for the test, so the documents folder, the
// preset folder and the trash are the test's own.
class ScopedHome
{
public:
    ScopedHome() : folder (makeTempFolder ("quillmere-e2e-home-"))
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", folder.c_str(), 1);
        ::unsetenv ("XDG_DATA_HOME");
        ::unsetenv ("XDG_CONFIG_HOME");
    }
    ~ScopedHome()
    {
        ::setenv ("HOME", previous.c_str(), 1);
        juce::File (juce::String (folder)).deleteRecursively();
    }
    juce::File file (const juce::String& path) const { return juce::File (juce::String (folder)).getChildFile (path); }

private:
    std::string folder;
    std::string previous;
};

void handOver (QuillmereProcessor& processor, const char* step)
{
    processor.setUiState (step);
    ++processor.uiStateVersion;
}

TEST (PageEndToEnd, PresetSavedAndDeletedFromThePageAndGripResizesTheEditor)
{
    ScopedHome home;
    QuillmereProcessor processor;
    QuillmereEditor::setResourceLookup (drivenPage (driver));
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The page cleans the name before the native side names the file.
    const auto preset = home.file ("Documents/Vask Moor/QUILLMERE/Presets/E2E Kit.quillmerepreset");
    ASSERT_TRUE (pumpUntil ([&] { return preset.existsAsFile(); }, timeoutMs)) << preset.getFullPathName();
    const auto json = juce::JSON::parse (preset.loadFileAsString());
    EXPECT_EQ (json.getProperty ("name", {}).toString(), "E2E Kit");
    EXPECT_TRUE (json.getProperty ("p", {}).isObject());

    handOver (processor, R"({"e2e":"delete"})");
    ASSERT_TRUE (pumpUntil ([&] { return ! preset.exists(); }, timeoutMs));
    EXPECT_TRUE (home.file (".local/share/Trash/files/E2E Kit.quillmerepreset").existsAsFile());

    // 200 pixels left from the 1200-pixel window.
    const int startWidth = editor->getWidth();
    ASSERT_EQ (startWidth, 1200);
    handOver (processor, R"({"e2e":"grip"})");
    EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1000 && editor->getHeight() == 661; }, timeoutMs))
        << editor->getWidth() << " x " << editor->getHeight();

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
// Counts what the page gets: the preset list, then frames through the same
// link. "alive" with the list's size goes out once ten frames followed it.
const char* const listDriver = R"(<script>
window.addEventListener("load", () => {
  const backend = window.__JUCE__.backend;
  let list = null;
  let frames = 0;
  backend.addEventListener("quillmerePresets", (payload) => {
    list = payload;
    frames = 0;
  });
  backend.addEventListener("quillmereFrame", () => {
    if (list && ++frames === 10)
      backend.emitEvent("vxToNative", { type: "uiState", json: "alive " + list.list.length + " " + (list.unlisted || 0) });
  });
});
</script>)";

// 300 presets of 250 KB, 72 MB in all, mostly quotes that escape twice on
// their way: more than the link to the page holds at once. The list goes out
// within its bound, says what it left out, and the link carries on.
TEST (PageEndToEnd, APresetFolderLargerThanTheLinkHoldsLeavesTheEditorWorking)
{
    ScopedHome home;
    const auto folder = home.file ("Documents/Vask Moor/QUILLMERE/Presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto pad = juce::String::repeatedString ("\\\"x", 83000);
    constexpr int count = 300;
    for (int k = 0; k < count; ++k)
        ASSERT_TRUE (folder.getChildFile ("Big " + juce::String (k) + ".quillmerepreset")
                         .replaceWithText (R"({"v":1,"p":{"crunch":0.5},"pad":")" + pad + "\"}"));

    QuillmereProcessor processor;
    QuillmereEditor::setResourceLookup (drivenPage (listDriver));
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    ASSERT_TRUE (pumpUntil ([&] { return processor.getUiState().startsWith ("alive "); }, timeoutMs)) << processor.getUiState();
    const auto counts = juce::StringArray::fromTokens (processor.getUiState().fromFirstOccurrenceOf ("alive ", false, false), " ", "");
    EXPECT_GT (counts[0].getIntValue(), 0);
    EXPECT_GT (counts[1].getIntValue(), 0);
    EXPECT_EQ (counts[0].getIntValue() + counts[1].getIntValue(), count);

    editor->removeFromDesktop();
    editor.reset();
    QuillmereEditor::setResourceLookup ({});
}
} // namespace
