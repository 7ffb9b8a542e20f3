#pragma once

// When a frame goes to the page. While something moves (sound, hits, a
// level the page still shows falling) every tick sends one; a frame with
// host values or a new transport state goes at once; a page at rest gets one
// a second. Plain C++: the bridge fills in what it read, tests drive it
// with their own clock.
struct FrameSummary
{
    bool fresh = false;
    // The largest level of a fresh snapshot (RMS, stage levels and peaks).
    double level = 0.0;
    int hits = 0;
    int glitches = 0;
    bool dropout = false;
    // Host values or controller events the page has not seen.
    bool news = false;

    // The transport state the page shows.
    double sampleRate = 0.0;
    double hostBpm = 0.0;
    bool hostPlaying = false;
    bool loopPlaying = false;
    bool hostAudio = false;
    bool bypassed = false;
    int latency = 0;
    bool midiInput = true;
    int roomWidth = 0, roomHeight = 0;
    const void* noAudioOutput = nullptr; // one text or none
};

class FramePacer
{
public:
    // The page's own figures: below quietLevel a level moves nothing on the
    // page, and a frame without new meters multiplies its levels by pageDecay.
    static constexpr double quietLevel = 5.0e-4;
    static constexpr double pageDecay = 0.8;
    static constexpr double restingGapMs = 1000.0;

    // Whether this frame is sent; when it is, the pacer counts it as shown.
    bool shouldSend (const FrameSummary& frame, double nowMs);

    // The next frame is sent whatever it holds (a page that just started).
    void reset() { sentOnce = false; }

private:
    bool sameTransport (const FrameSummary& frame) const;

    bool sentOnce = false;
    double lastSentMs = 0.0;
    // The level the page holds from the frames it got.
    double shownLevel = 0.0;
    FrameSummary shown;
};
