/*
 * Tests PageBridge against a rig whose processor and editor hooks are lambdas that write each call
 * as a text line and capture each emitted event. Page messages are parsed from JSON and pushed
 * through `handlePageMessage`. An injected clock lets tests step time by hand, so frame pacing is
 * exact. `settle` runs the message loop until background loop decoding ends and its results are
 * handed over. The tests cover dispatch for each message type, loop decoding and refusal,
 * processor notices, the missing-audio-output path, the ready sequence, frame pacing, controller
 * events, UI-state restore and preset saves and deletes.
 */
#include "editor/bridge/PageBridge.h"
#include "editor/bridge/PageProtocol.h"
#include "editor/bridge/UserPresets.h"

#include "HangGuard.h"
#include "MessagePump.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Records every call the bridge makes, in order, as short text lines.
struct BridgeRig
{
    BridgeRig()
    {
        // These size limits and the starting bounds of 1200x788 are what the resize dispatch cases
        // clamp against.
        limits.setSizeLimits (900, 598, 2400, 1576);
        root = juce::File (juce::String (makeTempFolder ("quillmere-bridge-rig-")));
        folder = root.getChildFile ("Presets");
        // The hooks capture `this`, so a rig must stay where it was built while the bridge lives.
        bridge = std::make_unique<PageBridge> (makeProcessor(), makeEditor(), folder);
        bridge->setClock ([this] { return nowMs; });
    }

    ~BridgeRig() { root.deleteRecursively(); }

    void send (const juce::String& json) { bridge->handlePageMessage (juce::JSON::parse (json)); }

    juce::StringArray eventNames() const
    {
        juce::StringArray names;
        for (const auto& e : events)
            names.add (e.first);
        return names;
    }

    BridgeProcessor makeProcessor()
    {
        BridgeProcessor p;
        // Only the entries flagged in `isSet` are logged, in parameter-index order, as "push
        // id=value". The params dispatch cases compare this exact text.
        p.pushUiValues = [this] (const ParamValueSet& set) {
            juce::String line ("push");
            for (int i = 0; i < parameterCount; ++i)
                if (set.isSet[i])
                    line << " " << parameterIds[i] << "=" << set.values[i];
            log.add (line);
        };
        p.setParameterFromUi = [this] (int index, float value) { log.add ("host " + juce::String (index) + "=" + juce::String (value)); };
        // With this lookup the dispatch cases show "drive" at host index 23 and "mix" at index 31.
        p.findHostParameterIndex = [] (const juce::String& id) { return findParameterIndex (id.toRawUTF8()); };
        // Setting every flag makes the next round of `takeHostChange` calls report every
        // parameter. This is why a frame after `markAll` carries `parameterCount` host values.
        p.markAllParametersChanged = [this] {
            log.add ("markAll");
            for (auto& flag : changed)
                flag = true;
        };
        p.setPageBypass = [this] (bool on) { log.add ("pageBypass " + juce::String ((int) on)); };
        p.setUiState = [this] (const juce::String& text) { log.add ("uiState " + text); storedState = text; };
        p.getUiState = [this] { return storedState; };
        p.uiStateVersion = [this] { return version; };
        p.setLoopPlaying = [this] (bool on) { log.add ("loopPlaying " + juce::String ((int) on)); };
        p.setLoopSource = [this] (juce::AudioBuffer<float>&& audio, double rate, const juce::String& name, double bpm) {
            // `setLoopSource` may run off the message thread, so the count is atomic. The loop
            // test expects it to stay 0.
            loopsOnMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 1 : 0;
            log.add ("loop " + name + " " + juce::String (audio.getNumChannels()) + "x" + juce::String (audio.getNumSamples())
                     + " " + juce::String (rate) + " " + juce::String (bpm));
        };
        // Notices come out first in, first out. The hook returns false once none are left.
        p.takeLoopNotice = [this] (juce::String& name, juce::String& reason, bool& loaded) {
            if (notices.empty())
                return false;
            std::tie (name, reason, loaded) = notices.front();
            notices.erase (notices.begin());
            return true;
        };
        p.readMeters = [] (bool& fresh) { fresh = false; return MeterSnapshot(); };
        p.copyScope = [this] (std::vector<float>& l, std::vector<float>& r) {
            ++scopeCopies;
            l.assign (1024, 0.0f);
            r.assign (1024, 0.0f);
        };
        // Every query is counted in `takes`, even when nothing is flagged. A flagged index reports
        // 0.5 once, then its flag is cleared.
        p.takeHostChange = [this] (int index, float& value) {
            ++takes;
            if (! changed[(size_t) index])
                return false;
            changed[(size_t) index] = false;
            value = 0.5f;
            return true;
        };
        p.frameStatus = [] { return FrameStatus(); };
        // Moves up to `maximum` waiting events from the front, in order, and returns how many it
        // moved.
        p.takeControllerEvents = [this] (ControllerEvent* destination, int maximum) {
            int count = 0;
            for (; count < maximum && ! controllers.empty(); ++count)
            {
                destination[count] = controllers.front();
                controllers.erase (controllers.begin());
            }
            return count;
        };
        p.dropControllerEvents = [this] { controllers.clear(); };
        return p;
    }

    BridgeEditor makeEditor()
    {
        BridgeEditor e;
        // With `delivered` false the emit fails and records nothing. This lets tests see what the
        // bridge does after a lost event.
        e.emit = [this] (const juce::Identifier& id, const juce::var& payload) {
            if (! delivered)
                return false;
            events.push_back ({ id.toString(), payload });
            log.add ("emit " + id.toString());
            return true;
        };
        e.canEmit = [this] { return visible; };
        e.getBounds = [this] { return bounds; };
        e.getConstrainer = [this] { return &limits; };
        // Updating `bounds` makes a later resize compare against the new size.
        e.setSize = [this] (int w, int h) {
            log.add ("setSize " + juce::String (w) + "x" + juce::String (h));
            bounds.setSize (w, h);
        };
        e.removeFallback = [this] { log.add ("removeFallback"); };
        e.forwardHostKey = [this] (const HostKeyReport& k) {
            log.add ("key " + juce::String (k.vk) + (k.up ? " up" : " down") + (k.repeat ? " repeat" : "")
                     + (k.alt ? " alt" : "") + (k.right ? " right" : ""));
        };
        e.openUrl = [this] (const juce::String& url) { log.add ("open " + url); };
        // The default room of {0, 0} yields frames without a "room" key, as the MIDI/room test
        // shows.
        e.screenRoom = [this] { return room; };
        return e;
    }

    // Runs the message loop until the loops sent are decoded and handed over.
    void settle()
    {
        // Waits at most `hangGuardMs` for decoding to end, stopping early if the bridge is gone.
        // It then drains every pending message without waiting, so events posted back to the
        // message thread are delivered before the test checks.
        const auto end = juce::Time::getMillisecondCounter() + juce::uint32 (hangGuardMs);
        while (bridge != nullptr && bridge->isDecodingLoop() && juce::Time::getMillisecondCounter() < end)
            pumpMessages (1);
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Each hook call adds one line, and the dispatch cases compare these lines joined with " | ".
    juce::StringArray log;
    std::vector<std::pair<juce::String, juce::var>> events;
    std::vector<std::tuple<juce::String, juce::String, bool>> notices; // what the processor has to tell
    std::atomic<int> loopsOnMessageThread { 0 };
    std::array<bool, parameterCount> changed {};
    int takes = 0;
    int scopeCopies = 0;
    // Far from the processor's last signal at 0 ms.
    double nowMs = 10000.0;
    std::vector<ControllerEvent> controllers; // waiting in the processor
    juce::Point<int> room { 0, 0 };
    juce::String storedState;
    int version = 0;
    // `visible` drives `canEmit`, while `delivered` decides whether an emit succeeds. Tests toggle
    // them separately.
    bool visible = true;
    bool delivered = true;
    juce::Rectangle<int> bounds { 0, 0, 1200, 788 };
    juce::ComponentBoundsConstrainer limits;
    juce::File root, folder;
    // Declared last, so the bridge is destroyed before the log, queues and flags its hooks write
    // to.
    std::unique_ptr<PageBridge> bridge;
};

struct MessageCase
{
    const char* what;
    const char* json;
    const char* expectedLog; // lines joined with " | "
};

// Google Test calls this to name a case in its output by its `what` text instead of dumping the
// struct's bytes.
void PrintTo (const MessageCase& c, std::ostream* os)
{
    *os << c.what;
}

class DispatchTest : public ::testing::TestWithParam<MessageCase>
{};

// Each case gets a fresh rig. Comparing the whole log also proves that no other hook was called.
TEST_P (DispatchTest, CallsWhatTheTypeAsks)
{
    BridgeRig rig;
    rig.send (GetParam().json);
    EXPECT_EQ (rig.log.joinIntoString (" | "), GetParam().expectedLog) << GetParam().json;
}

// Worked examples: a width of 5000 clamps to the 2400 maximum while the missing height keeps 788.
// A width of 1e300 clamps to 2400 and a height of -1e300 to 598. A width of 1e999 parses as
// infinity and leaves the width at 1200. An unknown id such as "nope" is skipped, and the string
// "3" for eNote is read as 3.
INSTANTIATE_TEST_SUITE_P (
    Messages, DispatchTest,
    ::testing::Values (
        MessageCase { "params: parameter ids only", R"({"type":"params","p":{"crunch":0.5,"nope":1,"eNote":"3"}})", "push crunch=0.5 eNote=3" },
        MessageCase { "params: no p pushes an empty set", R"({"type":"params"})", "push" },
        MessageCase { "params: p not an object", R"({"type":"params","p":[1,2]})", "push" },
        MessageCase { "params: infinite value ignored", R"({"type":"params","p":{"drive":1e999,"mix":0.25}})", "push mix=0.25" },
        MessageCase { "hostParam: values object", R"({"type":"hostParam","values":{"drive":0.7,"nope":0.1}})", "host 23=0.7" },
        MessageCase { "hostParam: single pair", R"({"type":"hostParam","t":"mix","v":0.25})", "host 31=0.25" },
        MessageCase { "hostParam: values wins over the pair", R"({"type":"hostParam","values":{"drive":0.7},"t":"mix","v":0.25})", "host 23=0.7" },
        MessageCase { "hostParam: missing v is 0", R"({"type":"hostParam","t":"mix"})", "host 31=0" },
        MessageCase { "hostParam: clamped to 0..1", R"({"type":"hostParam","values":{"drive":5,"mix":-1}})", "host 23=1 | host 31=0" },
        MessageCase { "hostParam: infinite v ignored", R"({"type":"hostParam","t":"mix","v":-1e999})", "" },
        MessageCase { "hostParam: bypass is not a host parameter id", R"({"type":"hostParam","t":"bypass","v":1})", "" },
        MessageCase { "play", R"({"type":"play"})", "loopPlaying 1" },
        MessageCase { "stop", R"({"type":"stop"})", "loopPlaying 0" },
        MessageCase { "uiState stores the text verbatim", R"({"type":"uiState","json":"{\"a\":1}"})", R"(uiState {"a":1})" },
        MessageCase { "uiState without json stores empty text", R"({"type":"uiState"})", "uiState " },
        MessageCase { "bypass on", R"({"type":"bypass","on":true})", "pageBypass 1" },
        MessageCase { "bypass default off", R"({"type":"bypass"})", "pageBypass 0" },
        MessageCase { "hostKey fields", R"({"type":"hostKey","vk":32,"up":true,"alt":1,"right":false})", "key 32 up alt" },
        MessageCase { "hostKey absurd code reads 0", R"({"type":"hostKey","vk":1e300})", "key 0 down" },
        MessageCase { "openExternal https", R"({"type":"openExternal","url":"https://example.org/a"})", "open https://example.org/a" },
        MessageCase { "openExternal http ignored", R"({"type":"openExternal","url":"http://example.org/"})", "" },
        MessageCase { "openExternal scheme in capitals ignored", R"({"type":"openExternal","url":"HTTPS://example.org/"})", "" },
        MessageCase { "resize width only", R"({"type":"resizeEditor","width":5000})", "setSize 2400x788" },
        MessageCase { "resize below the limits", R"({"type":"resizeEditor","width":100,"height":100})", "setSize 900x598" },
        MessageCase { "resize to the current size", R"({"type":"resizeEditor","width":1200,"height":788})", "" },
        MessageCase { "resize beyond int range", R"({"type":"resizeEditor","width":1e300,"height":-1e300})", "setSize 2400x598" },
        MessageCase { "resize with infinite width keeps it", R"({"type":"resizeEditor","width":1e999,"height":700})", "setSize 1200x700" },
        MessageCase { "type in capitals ignored", R"({"type":"READY"})", "" },
        MessageCase { "unknown type ignored", R"({"type":"dance"})", "" },
        MessageCase { "payload not an object", R"("ready")", "" },
        MessageCase { "payload without type", R"({"p":{"drive":1}})", "" }));

// The page's own tests compare the protocol table with the page; this keeps
// the dispatcher to the same table, so a message added, dropped or renamed on
// one side only fails here.
TEST (PageBridgeTest, DispatcherHandlesExactlyTheProtocolMessages)
{
    juce::StringArray listed;
    for (const auto& m : pageProtocol::messages)
        listed.add (m.type);

    auto handled = PageBridge::handledTypes();
    // The count is checked against `messageCount`, and the sorted contents against the table's
    // types.
    EXPECT_EQ (handled.size(), pageProtocol::messageCount);
    // A case-sensitive sort removes order from the comparison while keeping case, so a type
    // differing only in capitals still fails.
    handled.sort (false);
    listed.sort (false);
    EXPECT_EQ (handled, listed);
}

// Builds a 16-bit stereo PCM WAV at 44100 Hz with every sample set to 1000, then returns it as
// base64. For 64 frames the data chunk holds 256 bytes and the RIFF size field is 36 + 256 = 292.
// Zero frames give an empty data chunk, which the bridge refuses.
juce::String wavBase64 (int frames)
{
    juce::MemoryOutputStream out;
    const int dataBytes = frames * 4;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < frames * 2; ++i)
        out.writeShort (1000);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

// The file is decoded, and handed to the processor, off the message thread.
TEST (PageBridgeTest, LoopHandsTheDecodedFileToTheProcessor)
{
    BridgeRig rig;
    // The "Break" loop is logged as 2 channels by 64 samples at 44100 Hz and 92.5 bpm. The loop
    // sent without a bpm is logged with 0.
    rig.send (R"({"type":"loop","name":"Break","bpm":92.5,"base64":")" + wavBase64 (64) + "\"}");
    rig.settle();
    rig.send (R"({"type":"loop","name":"NoTempo","base64":")" + wavBase64 (8) + "\"}");
    rig.settle();
    EXPECT_EQ (rig.log, juce::StringArray ("loop Break 2x64 44100 92.5", "loop NoTempo 2x8 44100 0"));
    EXPECT_EQ (rig.loopsOnMessageThread.load(), 0);
    EXPECT_TRUE (rig.events.empty());
}

TEST (PageBridgeTest, OnlyTheNewestLoopSentIsTaken)
{
    BridgeRig rig;
    // Three loops are sent before any decode ends. Only the last reaches the processor, and the
    // refusal the empty "Broken" loop would earn is never emitted.
    rig.send (R"({"type":"loop","name":"Long","base64":")" + wavBase64 (400000) + "\"}");
    rig.send (R"({"type":"loop","name":"Broken","base64":")" + wavBase64 (0) + "\"}");
    rig.send (R"({"type":"loop","name":"Last","base64":")" + wavBase64 (8) + "\"}");
    rig.settle();
    EXPECT_EQ (rig.log, juce::StringArray ("loop Last 2x8 44100 0"));
}

// A refusal still on its way when the editor closes is dropped.
TEST (PageBridgeTest, ClosingWhileALoopIsDecodedTellsNothing)
{
    BridgeRig rig;
    // 2^21 copies of "AAAA" give about 6 MB of zero bytes that are not a WAV file. The bridge is
    // reset while they decode, and `settle` stops waiting once the bridge is null. The extra pump
    // then leaves time for any late event to arrive.
    rig.send (R"({"type":"loop","name":"Long","base64":")" + juce::String::repeatedString ("AAAA", 1 << 21) + "\"}");
    rig.bridge.reset();
    rig.settle();
    pumpMessages (50);
    EXPECT_TRUE (rig.events.empty());
}

TEST (PageBridgeTest, RefusedLoopKeepsThePreviousOneAndTellsThePage)
{
    BridgeRig rig;
    // The empty WAV is refused as "refused empty" with loaded false. A loop message with no base64
    // at all is refused too.
    rig.send (R"({"type":"loop","name":"Broken","base64":")" + wavBase64 (0) + "\"}");
    rig.settle();
    rig.send (R"({"type":"loop","name":"Empty"})");
    rig.settle();

    EXPECT_EQ (rig.log, juce::StringArray ("emit vxLoopError", "emit vxLoopError"));
    EXPECT_EQ (juce::JSON::toString (rig.events[0].second, true), R"({"name": "Broken", "reason": "refused empty", "loaded": false})");
    EXPECT_EQ (rig.events[1].second["name"].toString(), "Empty");
}

// What the processor could not do as asked reaches the page by the same
// event: at once after a loop is taken, otherwise with the next frame.
TEST (PageBridgeTest, TheProcessorsNoticesReachThePage)
{
    BridgeRig rig;
    // A notice queued before the loop is emitted right after the loop is handed over.
    rig.notices.push_back ({ "Fast", "Fast plays at its own tempo", true });
    rig.send (R"({"type":"loop","name":"Fast","bpm":900,"base64":")" + wavBase64 (8) + "\"}");
    rig.settle();
    EXPECT_EQ (rig.log, juce::StringArray ("loop Fast 2x8 44100 900", "emit vxLoopError"));
    EXPECT_EQ (juce::JSON::toString (rig.events[0].second, true), R"({"name": "Fast", "reason": "Fast plays at its own tempo", "loaded": true})");

    // A notice waits while the page cannot get it.
    rig.notices.push_back ({ "Fast", "Fast waits for a host tempo it can follow", true });
    // While the page is hidden, `sendFrame` leaves the notice queued. Once the page is visible
    // again, the notice goes out ahead of that frame's event.
    rig.visible = false;
    rig.bridge->sendFrame();
    EXPECT_EQ (rig.notices.size(), 1u);
    rig.visible = true;
    rig.bridge->sendFrame();
    EXPECT_EQ (rig.eventNames(), juce::StringArray ("vxLoopError", "vxLoopError", "quillmereFrame"));
    EXPECT_EQ (rig.events[1].second["reason"].toString(), "Fast waits for a host tempo it can follow");
}

// The standalone program with no audio output: "play" would be silent, so
// the audition stays off and the page says why, in every frame for as long
// as nothing can play. The settings are offered once, not at every press.
TEST (PageBridgeTest, PlayWithoutAnAudioOutputOffersTheSettingsOnce)
{
    BridgeRig rig;
    bool open = false;
    // Takes a check for an open output and a callback that offers the settings. The first press
    // with no output emits the refusal and then makes the offer. The second press only emits,
    // which gives the three logged lines.
    rig.bridge->setAudioOutput ({ [&] { return open; }, [&] { rig.log.add ("offer settings"); } });
    // Clears earlier events, moves the clock a second ahead so a frame is due, and reads the
    // frame's `noOutput` text.
    auto frameSays = [&rig] {
        rig.events.clear();
        rig.nowMs += 1000.0; // past the resting page's one frame a second
        rig.bridge->sendFrame();
        return rig.events.back().second["noOutput"].toString();
    };

    EXPECT_EQ (frameSays(), PageBridge::noAudioOutputText);
    rig.log.clear();
    rig.events.clear();
    rig.send (R"({"type":"play"})");
    rig.send (R"({"type":"play"})");
    EXPECT_EQ (rig.log, juce::StringArray ("emit vxLoopError", "offer settings", "emit vxLoopError"));
    EXPECT_EQ (rig.events[0].second["reason"].toString(), PageBridge::noAudioOutputText);
    // Loaded stays true, which tells the page the loop itself was kept.
    EXPECT_TRUE ((bool) rig.events[0].second["loaded"]);
    EXPECT_EQ (frameSays(), PageBridge::noAudioOutputText) << "the text stays while nothing can play";

    // With the output open, `noOutput` is empty and play and stop reach the processor again.
    open = true;
    EXPECT_EQ (frameSays(), "");
    rig.log.clear();
    rig.send (R"({"type":"play"})");
    rig.send (R"({"type":"stop"})");
    EXPECT_EQ (rig.log, juce::StringArray ("loopPlaying 1", "loopPlaying 0"));

    // The output goes again: the next press offers the settings again.
    open = false;
    rig.log.clear();
    rig.send (R"({"type":"play"})");
    EXPECT_EQ (rig.log, juce::StringArray ("emit vxLoopError", "offer settings"));
}

TEST (PageBridgeTest, ReadyWithoutStoredStateSendsPresetsThenFrame)
{
    BridgeRig rig;
    // With no stored state, ready removes the fallback, sends the preset list and flags every
    // parameter, so the first frame carries all `parameterCount` host values.
    rig.send (R"({"type":"ready"})");

    EXPECT_TRUE (rig.bridge->isPageReady());
    EXPECT_EQ (rig.log, juce::StringArray ("removeFallback", "emit quillmerePresets", "markAll", "emit quillmereFrame"));
    EXPECT_EQ (rig.events[1].second["host"].size(), parameterCount);
}

TEST (PageBridgeTest, ReadyWithStoredStateRestoresBeforeTheFrame)
{
    BridgeRig rig;
    rig.storedState = "{\"v\":1}";
    rig.version = 4;
    rig.send (R"({"type":"ready"})");

    // The stored state is emitted as `vxRestore` between the preset list and the first frame.
    EXPECT_EQ (rig.eventNames(), juce::StringArray ("quillmerePresets", "vxRestore", "quillmereFrame"));
    EXPECT_EQ (rig.events[1].second["uiState"].toString(), "{\"v\":1}");
    EXPECT_EQ (rig.bridge->getUiState(), "{\"v\":1}");

    // The version was taken: the timer has nothing to resend.
    rig.bridge->sendRestoreIfMoved();
    EXPECT_EQ (rig.events.size(), 3u);
}

TEST (PageBridgeTest, HostChangesWaitWhileThePageCannotGetThem)
{
    BridgeRig rig;
    rig.changed[23] = true;

    // While hidden, `takeHostChange` is never called and nothing is emitted, so the flagged
    // parameter stays waiting.
    rig.visible = false;
    rig.bridge->sendFrame();
    EXPECT_EQ (rig.takes, 0);
    EXPECT_TRUE (rig.events.empty());

    rig.visible = true;
    rig.delivered = false;
    // The frame is visible but its emit fails, and the log afterwards holds `markAll`.
    rig.bridge->sendFrame();
    EXPECT_TRUE (rig.log.contains ("markAll"));

    rig.delivered = true;
    // The next delivered frame carries every parameter. A frame one second later has no "host"
    // key, since nothing changed.
    rig.bridge->sendFrame();
    ASSERT_EQ (rig.events.size(), 1u);
    EXPECT_EQ (rig.events[0].second["host"].size(), parameterCount);

    rig.nowMs += 1000.0;
    rig.bridge->sendFrame();
    ASSERT_EQ (rig.events.size(), 2u);
    EXPECT_FALSE (rig.events[1].second.hasProperty ("host"));
}

// A page at rest gets a frame a second; the ticks between read no scope and
// send nothing, and a host value goes at once.
TEST (PageBridgeTest, ARestingPageGetsAFrameASecondAndHostValuesAtOnce)
{
    BridgeRig rig;
    rig.send (R"({"type":"ready"})");
    ASSERT_EQ (rig.eventNames(), juce::StringArray ("quillmerePresets", "quillmereFrame"));
    const int copies = rig.scopeCopies;

    // Thirty ticks of 33 ms add up to 990 ms. That is under a second, so no frame is sent and the
    // scope is never copied.
    for (int tick = 1; tick <= 30; ++tick)
    {
        rig.nowMs += 33.0;
        rig.bridge->sendFrame();
    }
    EXPECT_EQ (rig.events.size(), 2u);
    EXPECT_EQ (rig.scopeCopies, copies);

    // One flagged parameter yields a frame whose host array has exactly one entry.
    rig.changed[5] = true;
    rig.nowMs += 33.0;
    rig.bridge->sendFrame();
    ASSERT_EQ (rig.events.size(), 3u);
    EXPECT_EQ (rig.events[2].second["host"].size(), 1);

    rig.nowMs += 1000.0;
    rig.bridge->sendFrame();
    EXPECT_EQ (rig.events.size(), 4u);
}

// A controller moved while the page could not get it must not move a
// control later, as if it had just come.
TEST (PageBridgeTest, ControllerEventsGoWithTheNextFrameOrAreDropped)
{
    BridgeRig rig;
    // Builds a three-byte control change: status 0xb0 (176), then controller number and value.
    auto controlChange = [] (int controller, int value) {
        ControllerEvent e;
        e.bytes = { 0xb0, (uint8_t) controller, (uint8_t) value };
        e.size = 3;
        return e;
    };

    // Both waiting events go out in one frame, oldest first, and the rig's queue empties.
    rig.controllers = { controlChange (74, 1), controlChange (74, 2) };
    rig.bridge->sendFrame();
    ASSERT_EQ (rig.events.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (rig.events[0].second["midi"], true), "[[176, 74, 1], [176, 74, 2]]");
    EXPECT_TRUE (rig.controllers.empty());

    // While the page is hidden, the waiting event is still taken from the processor but never
    // sent.
    rig.controllers = { controlChange (74, 3) };
    rig.visible = false;
    rig.bridge->sendFrame();
    EXPECT_TRUE (rig.controllers.empty());

    rig.visible = true;
    rig.controllers = { controlChange (7, 4) };
    // Events dropped through the bridge never appear in a later frame's "midi" key.
    rig.bridge->dropControllerEvents();
    rig.nowMs += 1000.0; // the resting frame a second
    rig.bridge->sendFrame();
    ASSERT_EQ (rig.events.size(), 2u);
    EXPECT_FALSE (rig.events[1].second.hasProperty ("midi"));
}

TEST (PageBridgeTest, FramesSayWhetherMidiCanArriveAndHowMuchRoomTheScreenHas)
{
    BridgeRig rig;
    // With no MIDI check set, frames report `midiIn` true.
    rig.bridge->sendFrame();
    EXPECT_TRUE ((bool) rig.events.back().second["midiIn"]);
    EXPECT_FALSE (rig.events.back().second.hasProperty ("room"));

    bool midiOpen = false;
    // The check is called on each frame, so changing `midiOpen` shows up in the very next frame.
    rig.bridge->setMidiInputOpen ([&] { return midiOpen; });
    rig.room = { 1300, 700 };
    rig.bridge->sendFrame();
    EXPECT_FALSE ((bool) rig.events.back().second["midiIn"]);
    EXPECT_EQ (juce::JSON::toString (rig.events.back().second["room"], true), R"({"width": 1300, "height": 700})");

    midiOpen = true;
    rig.bridge->sendFrame();
    EXPECT_TRUE ((bool) rig.events.back().second["midiIn"]);
}

TEST (PageBridgeTest, RestoreIsSentOnceThePageCanGetIt)
{
    BridgeRig rig;
    rig.send (R"({"type":"ready"})");
    rig.events.clear();

    // Moving the version to 1 after ready makes a restore due, even though its text is empty.
    rig.version = 1;
    rig.storedState = "";
    rig.visible = false;
    rig.bridge->sendRestoreIfMoved();
    EXPECT_TRUE (rig.events.empty());

    rig.visible = true;
    rig.delivered = false;
    rig.bridge->sendRestoreIfMoved();
    EXPECT_TRUE (rig.events.empty());

    rig.delivered = true;
    // The first deliverable call sends the restore and takes the version, so the second call sends
    // nothing.
    rig.bridge->sendRestoreIfMoved();
    rig.bridge->sendRestoreIfMoved();
    ASSERT_EQ (rig.events.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (rig.events[0].second, true), R"({"uiState": ""})");
}

// Each save and delete is answered with the folder's list as it now is, then
// with what the request did.
TEST (PageBridgeTest, EachPresetSaveAndDeleteIsAnsweredWithTheListThenItsOwnChange)
{
    BridgeRig rig;
    // " ..Dusty: Hall " is stored as "Dusty Hall". A save with no json stores "{}". A name of "::"
    // keeps nothing usable, so that save fails with ok false.
    rig.send (R"({"type":"presetSave","name":" ..Dusty: Hall ","json":"{\"v\":1}"})");
    rig.send (R"({"type":"presetSave","name":"Plain"})");
    rig.send (R"({"type":"presetSave","name":"::"})");
    // The delete matches "Dusty Hall" without regard to case and reports the stored name. Deleting
    // a name that does not exist still answers ok with that name.
    rig.send (R"({"type":"presetDelete","name":"dusty hall"})");
    rig.send (R"({"type":"presetDelete","name":"Nowhere"})");

    ASSERT_EQ (rig.events.size(), 10u);
    const char* expected[] = {
        R"({"action": "presetSave", "name": " ..Dusty: Hall ", "ok": true, "removed": [], "item": {"name": "Dusty Hall", "json": "{\"v\":1}"}})",
        R"({"action": "presetSave", "name": "Plain", "ok": true, "removed": [], "item": {"name": "Plain", "json": "{}"}})",
        R"({"action": "presetSave", "name": "::", "ok": false, "removed": []})",
        R"({"action": "presetDelete", "name": "dusty hall", "ok": true, "removed": ["Dusty Hall"]})",
        R"({"action": "presetDelete", "name": "Nowhere", "ok": true, "removed": ["Nowhere"]})",
    };
    // List sizes after each request: 1, 2, 2 (the failed save adds none), then 1 and 1.
    const int listed[] = { 1, 2, 2, 1, 1 };
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (rig.events[2 * i].first, "quillmerePresets");
        EXPECT_EQ (rig.events[2 * i].second["list"].size(), listed[i]);
        EXPECT_EQ (rig.events[2 * i + 1].first, "vxPresetResult");
        EXPECT_EQ (juce::JSON::toString (rig.events[2 * i + 1].second, true), expected[i]);
    }
    EXPECT_EQ (juce::JSON::toString (rig.events[8].second, true), R"({"list": [{"name": "Plain", "json": "{}"}]})");
}

TEST (PageBridgeTest, APresetSaveThatFailsSaysSo)
{
    BridgeRig rig;
    // A folder that cannot exist: one of its parents is a file (root ignores permissions).
    rig.root.getChildFile ("file").replaceWithText ("x");
    // This second bridge shares the rig's hooks, so its events land in `rig.events`.
    PageBridge bridge (rig.makeProcessor(), rig.makeEditor(), rig.root.getChildFile ("file/Presets"));
    bridge.handlePageMessage (juce::JSON::parse (R"({"type":"presetSave","name":"Kick","json":"{}"})"));
    bridge.handlePageMessage (juce::JSON::parse (R"({"type":"presetDelete","name":"Kick"})"));
    ASSERT_EQ (rig.eventNames(), juce::StringArray ("quillmerePresets", "vxPresetResult", "quillmerePresets", "vxPresetResult"));
    EXPECT_EQ (juce::JSON::toString (rig.events[1].second, true), R"({"action": "presetSave", "name": "Kick", "ok": false, "removed": []})");
    // Nothing of that name is there, so the page may stop listing it.
    EXPECT_EQ (juce::JSON::toString (rig.events[3].second, true), R"({"action": "presetDelete", "name": "Kick", "ok": true, "removed": ["Kick"]})");
}
} // namespace
