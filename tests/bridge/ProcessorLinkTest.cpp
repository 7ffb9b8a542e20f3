/*
 * Runs PageBridge bound to a real QuillmereProcessor, with a stub editor whose emit only records
 * each event. The tests check the frames the bridge emits and the processor state that page
 * messages change. A fake clock adds a second on every read, so each sendFrame call is due. Each
 * frame test sends ready first, which yields a frame with every host value. Later frames name only
 * host values that changed, and leave the host field out when nothing did.
 */
#include "editor/bridge/PageBridge.h"
#include "editor/bridge/ProcessorLink.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The bridge on the real processor, with a page that only collects events.
struct LinkedBridge
{
    LinkedBridge()
    {
        BridgeEditor editor;
        // Keeps every event in emit order and reports it delivered; lastFrame and hostIdsIn read
        // these back.
        editor.emit = [this] (const juce::Identifier& id, const juce::var& payload) {
            events.push_back ({ id.toString(), payload });
            return true;
        };
        editor.canEmit = [] { return true; };
        // A fixed editor size and no constrainer, so any size logic in the bridge has bounds to
        // read.
        editor.getBounds = [] { return juce::Rectangle<int> (0, 0, 1200, 788); };
        editor.getConstrainer = [] { return nullptr; };
        editor.setSize = [] (int, int) {};
        editor.removeFallback = [] {};
        editor.forwardHostKey = [] (const HostKeyReport&) {};
        editor.openUrl = [] (const juce::URL&) {};
        bridge = std::make_unique<PageBridge> (bindProcessor (processor), editor, juce::File());
        // A second between frames: each one is due, whatever it holds.
        bridge->setClock ([this] { return nowMs += 1000.0; });
    }

    // Scans from the newest event, so the latest quillmereFrame wins. It returns an empty var if
    // no frame was sent.
    juce::var lastFrame() const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == "quillmereFrame")
                return it->second;
        return {};
    }

    // Collects the "t" field of each host entry. A frame with no host array gives an empty list.
    juce::StringArray hostIdsIn (const juce::var& frame) const
    {
        juce::StringArray ids;
        if (auto* host = frame["host"].getArray())
            for (const auto& entry : *host)
                ids.add (entry["t"].toString());
        return ids;
    }

    QuillmereProcessor processor;
    double nowMs = 0.0;
    std::vector<std::pair<juce::String, juce::var>> events;
    std::unique_ptr<PageBridge> bridge;
};

TEST (ProcessorLinkTest, ReadyFrameCarriesEveryHostValue)
{
    LinkedBridge b;
    b.bridge->handlePageMessage (juce::JSON::parse (R"({"type":"ready"})"));
    // The ready frame carries one host entry per parameter.
    ASSERT_EQ (b.hostIdsIn (b.lastFrame()).size(), parameterCount);
    EXPECT_EQ (b.lastFrame()["version"].toString(), "1.0.0");
    EXPECT_EQ (b.lastFrame()["scope"].toString().length(), 5464);

    // Nothing has changed since ready, so this frame omits host entirely.
    b.bridge->sendFrame();
    EXPECT_FALSE (b.lastFrame().hasProperty ("host"));
}

TEST (ProcessorLinkTest, PageValueMovesTheHostParameterWithoutEcho)
{
    LinkedBridge b;
    b.bridge->handlePageMessage (juce::JSON::parse (R"({"type":"ready"})"));
    // Sets drive from the page side, as a normalised value.
    b.bridge->handlePageMessage (juce::JSON::parse (R"({"type":"hostParam","values":{"drive":0.75}})"));

    auto* drive = b.processor.apvts.getParameter ("drive");
    EXPECT_FLOAT_EQ (drive->getValue(), 0.75f);

    // A value the page set is not reported back to it as a host change.
    b.bridge->sendFrame();
    EXPECT_FALSE (b.lastFrame().hasProperty ("host"));
}

TEST (ProcessorLinkTest, HostChangeReachesThePageOnceWithItsLatestValue)
{
    LinkedBridge b;
    b.bridge->handlePageMessage (juce::JSON::parse (R"({"type":"ready"})"));

    auto* mix = b.processor.apvts.getParameter ("mix");
    // Two host changes before one frame collapse into a single entry for mix.
    mix->setValueNotifyingHost (0.2f);
    mix->setValueNotifyingHost (0.4f);
    b.bridge->sendFrame();
    ASSERT_EQ (b.hostIdsIn (b.lastFrame()), juce::StringArray ("mix"));
    // Only the later value, 0.4, is sent.
    EXPECT_NEAR ((double) b.lastFrame()["host"][0]["v"], 0.4, 1e-6); // float carried as double

    // Once sent, the change is not repeated in the next frame.
    b.bridge->sendFrame();
    EXPECT_FALSE (b.lastFrame().hasProperty ("host"));
}

TEST (ProcessorLinkTest, StateAndBypassReachTheProcessor)
{
    LinkedBridge b;
    // The uiState text is handed to the processor unchanged.
    b.bridge->handlePageMessage (juce::JSON::parse (R"({"type":"uiState","json":"{\"v\":1}"})"));
    EXPECT_EQ (b.processor.getUiState(), "{\"v\":1}");

    // A true bypass sets pageBypass to 1.
    b.bridge->handlePageMessage (juce::JSON::parse (R"({"type":"bypass","on":true})"));
    EXPECT_EQ (b.processor.pageBypass.load(), 1);

    // Play sets loopPlaying, and the next frame reports playing as true.
    b.bridge->handlePageMessage (juce::JSON::parse (R"({"type":"play"})"));
    EXPECT_EQ (b.processor.loopPlaying.load(), 1);
    b.bridge->sendFrame();
    EXPECT_TRUE ((bool) b.lastFrame()["playing"]);
}
} // namespace
