/*
 * Tests `encodeScope` and `buildPageFrame`. The scope is 1024 left samples followed by 1024 right
 * samples, each packed as a 16-bit little-endian integer and base64-encoded. The frame tests pin
 * the exact JSON key set and order for fresh and stale frames. They also cover the trailing MIDI
 * and screen-room keys, the 300 ms host-audio window and how many hits are sent.
 */
#include "editor/bridge/PageFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Undoes the encoding: decodes the base64, then joins each pair of bytes, low byte first, into one
// signed 16-bit sample.
std::vector<int16_t> decodeScope (const juce::String& text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    const auto block = out.getMemoryBlock();
    std::vector<int16_t> samples (block.getSize() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto* b = static_cast<const uint8_t*> (block.getData()) + 2 * i;
        samples[i] = (int16_t) (uint16_t) (b[0] | (b[1] << 8));
    }
    return samples;
}

TEST (PageFrameTest, ScopeSamplesScaleClampAndTruncate)
{
    // Each value is scaled by 32767, truncated toward zero and clamped to ±32767. For example 0.5
    // × 32767 = 16383.5 gives 16383. NaN gives 0 and infinity gives 32767.
    const std::pair<float, int16_t> cases[] = {
        { 1.0f, 32767 },
        { -1.0f, -32767 },
        { 2.0f, 32767 },
        { -2.0f, -32767 },
        { 0.5f, 16383 },
        { -0.5f, -16383 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 32767 },
    };

    juce::MemoryBlock bytes;
    for (const auto& [input, expected] : cases)
    {
        std::vector<float> left (1024, 0.0f), right (1024, 0.0f);
        left[3] = input;
        // The right channel's last sample lands at index 2047, after all 1024 left samples.
        right[1023] = -input;
        const auto samples = decodeScope (encodeScope (left, right, bytes));
        ASSERT_EQ (samples.size(), 2048u);
        EXPECT_EQ (samples[3], expected) << "left " << input;
        // Negating NaN still gives NaN, so the right side also expects 0.
        EXPECT_EQ (samples[2047], std::isnan (input) ? 0 : -expected) << "right " << -input;
    }
}

TEST (PageFrameTest, SilenceIs5464CharactersOfA)
{
    juce::MemoryBlock bytes;
    // 2048 samples of 2 bytes make 4096 bytes. `bytes` is the scratch block that ends up holding
    // them.
    const auto scope = encodeScope (std::vector<float> (1024), std::vector<float> (1024), bytes);
    EXPECT_EQ (scope.length(), 5464);
    // 4096 = 3 × 1365 + 1, so base64 gives 1365 × 4 = 5460 characters plus a last group of two
    // characters and "==", 5464 in all. Zero bytes encode as 'A'.
    EXPECT_EQ (scope, juce::String::repeatedString ("A", 5462) + "==");
    EXPECT_EQ (bytes.getSize(), 4096u);
}

TEST (PageFrameTest, FreshFrameTextForAKnownState)
{
    MeterSnapshot m;
    m.inRmsL = 0.5;
    m.inRmsR = 0.25;
    m.outRmsL = 0.125;
    m.outRmsR = 0.0625;
    m.inPeak = 0.75;
    m.outPeak = 1.5;
    m.outClip = true;
    m.bits = 4.5;
    m.rate = 8192.0;
    m.chipRms = 0.1;
    m.noiseRms = std::numeric_limits<double>::quiet_NaN();
    m.echoRms = 0.0;
    m.drive = 0.5;
    m.glitches = 3;
    m.dropout = false;
    m.beat = 2.5;
    m.hits[0] = { 0, 0.5f, 1.0 };
    m.hits[1] = { 2, 0.25f, 1.5 };
    m.hitCount = 2;

    FrameStatus status;
    status.sampleRate = 48000.0;
    status.hostBpm = 120.0;
    status.hostPlaying = true;
    status.loopPlaying = false;
    status.lastSignalMs = 1000.0;
    status.bypassed = true;
    status.latency = 0;

    // Host index 23 is sent as "drive" and 32 as "output". The NaN noise level is written as 0.0.
    // A signal 299 ms before `now` makes `hostAudio` true.
    const auto frame = buildPageFrame (true, m, "SCOPE", status, 1299.0, { { 23, 0.5f }, { 32, 0.25f } });
    EXPECT_EQ (juce::JSON::toString (frame, true),
               R"({"fresh": true, "inL": 0.5, "inR": 0.25, "outL": 0.125, "outR": 0.0625, )"
               R"("inPeak": 0.75, "outPeak": 1.5, "outClip": true, "bits": 4.5, "rate": 8192.0, )"
               R"("chip": 0.1, "noise": 0.0, "echo": 0.0, "drive": 0.5, "glitches": 3, "dropout": false, )"
               R"("hits": [[0, 0.5, 1.0], [2, 0.25, 1.5]], "beat": 2.5, "scope": "SCOPE", "scopeN": 1024, )"
               R"("sr": 48000.0, "hostBpm": 120.0, "hostPlaying": true, "playing": false, "hostAudio": true, )"
               R"("bypassed": true, "latency": 0, "version": "1.0.0", )"
               R"("host": [{"t": "drive", "v": 0.5}, {"t": "output", "v": 0.25}], "midiIn": true})");
}

TEST (PageFrameTest, StaleFrameHasOnlyTheAlwaysKeys)
{
    // A stale frame leaves out every meter, hit and host key, but keeps the status keys in this
    // fixed order.
    const auto frame = buildPageFrame (false, MeterSnapshot(), "", FrameStatus(), 0.0, {});
    juce::StringArray keys;
    for (const auto& p : frame.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    EXPECT_EQ (keys.joinIntoString (","),
               "fresh,scope,scopeN,sr,hostBpm,hostPlaying,playing,hostAudio,bypassed,latency,version,midiIn");
}

TEST (PageFrameTest, ControllerEventsMidiInputAndScreenRoomCloseTheFrame)
{
    FrameStatus status;
    status.midiInput = false;
    status.roomWidth = 1366;
    status.roomHeight = 700;
    ControllerEvent change, program;
    change.bytes = { 0xb1, 74, 127 };
    change.size = 3;
    program.bytes = { 0xc0, 5, 99 };
    program.size = 2;

    // The program change has size 2, so only its first two bytes are sent. The "midi" and "room"
    // keys come after `midiIn` at the end of the frame.
    const auto frame = buildPageFrame (false, {}, "", status, 0.0, {}, { change, program });
    const auto text = juce::JSON::toString (frame, true);
    EXPECT_TRUE (text.endsWith (R"("version": "1.0.0", "midiIn": false, "midi": [[177, 74, 127], [192, 5]], )"
                                R"("room": {"width": 1366, "height": 700}})"))
        << text;
}

TEST (PageFrameTest, HostAudioMeansSignalWithinTheLast300Ms)
{
    FrameStatus status;
    status.lastSignalMs = 1000.0;
    auto hostAudioAt = [&] (double now) { return (bool) buildPageFrame (false, {}, "", status, now, {})["hostAudio"]; };

    // The signal at 1000 ms counts at 1299 ms but not at 1300 ms, so the window is strictly under
    // 300 ms. A NaN time never counts.
    EXPECT_TRUE (hostAudioAt (1299.0));
    EXPECT_FALSE (hostAudioAt (1300.0));
    status.lastSignalMs = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (hostAudioAt (1000.0));
}

TEST (PageFrameTest, HitsBeyondTheSnapshotCountAreNotSent)
{
    MeterSnapshot m;
    m.hitCount = 0;
    m.hits[0] = { 1, 1.0f, 0.0 };
    // With `hitCount` 0, the hit stored in slot 0 is not sent.
    EXPECT_EQ (juce::JSON::toString (buildPageFrame (true, m, "", {}, 0.0, {})["hits"], true), "[]");
}
} // namespace
