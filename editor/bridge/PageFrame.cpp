/*
 * Turns the processor's meter snapshot, scope samples and status into the parts of one page frame:
 * a base64 scope block, a summary for the frame pacer, and the payload the page receives. Every
 * double bound for JSON passes through orZero, because one non-finite value would make the page
 * drop the whole frame. Meter fields appear only when the snapshot is fresh. Scope, status and
 * version go into every frame, and host changes, controller bytes, the missing-output text and
 * screen room are added only when present. encodeScope reuses the caller's MemoryBlock, so a
 * caller keeps one block across frames.
 */
#include "PageFrame.h"

#include "FramePacer.h"

#include "engine/ParameterTable.h"

#include <cmath>

namespace
{
int16_t toScopeSample (float x)
{
    // Multiplied in single precision, then cut toward zero: -32768 never
    // occurs, and a sample that is not a number reads as silence.
    float scaled = x * 32767.0f;
    if (std::isnan (scaled))
        return 0;
    // Clamping before the cast keeps a large or infinite value out of an undefined float-to-int
    // conversion: 1.5 scales to 49150.5 and becomes 32767.
    scaled = juce::jlimit (-32767.0f, 32767.0f, scaled);
    return (int16_t) scaled;
}

// JSON has no NaN or infinity; the page would drop the whole frame.
double orZero (double x)
{
    return std::isfinite (x) ? x : 0.0;
}

void putSample (char* dest, int16_t v)
{
    // Bytes are written low then high whatever the machine's byte order: -1 goes out as ff ff, and
    // 300 (0x012c) as 2c 01.
    const auto u = (uint16_t) v;
    dest[0] = (char) (u & 0xff);
    dest[1] = (char) (u >> 8);
}
} // namespace

// With lastSignalMs at 1000, a nowMs of 1299.9 gives true and 1300 gives false.
bool hostAudioAt (const FrameStatus& status, double nowMs)
{
    // NaN compares false, so an unknown time reads as no signal.
    return nowMs - status.lastSignalMs < 300.0;
}

FrameSummary summariseFrame (bool fresh, const MeterSnapshot& m, const FrameStatus& status, double nowMs,
                             bool news)
{
    FrameSummary s;
    s.fresh = fresh;
    if (fresh)
    {
        // The pacer's level is the largest of these ten readings, with a non-finite reading
        // counted as zero.
        for (double level : { m.inRmsL, m.inRmsR, m.outRmsL, m.outRmsR, m.inPeak, m.outPeak, m.chipRms, m.noiseRms,
                              m.echoRms, m.drive })
            s.level = juce::jmax (s.level, orZero (level));
        // A count that converts to a negative int is reported as zero.
        s.hits = juce::jmax (0, (int) m.hitCount);
        s.glitches = juce::jmax (0, (int) m.glitches);
        s.dropout = m.dropout;
    }
    s.news = news;
    s.sampleRate = orZero (status.sampleRate);
    s.hostBpm = orZero (status.hostBpm);
    s.hostPlaying = status.hostPlaying;
    s.loopPlaying = status.loopPlaying;
    s.hostAudio = hostAudioAt (status, nowMs);
    s.bypassed = status.bypassed;
    s.latency = status.latency;
    s.midiInput = status.midiInput;
    s.roomWidth = status.roomWidth;
    s.roomHeight = status.roomHeight;
    s.noAudioOutput = status.noAudioOutput;
    return s;
}

juce::String encodeScope (const std::vector<float>& left, const std::vector<float>& right,
                          juce::MemoryBlock& bytes)
{
    // There are two channels of two bytes each, so 4 * 1024 = 4096 bytes: left samples fill the
    // first half and right samples the second.
    constexpr size_t blockSize = 4 * scopeSamplesPerChannel;
    if (bytes.getSize() != blockSize)
        bytes.setSize (blockSize);

    auto* data = static_cast<char*> (bytes.getData());
    for (int i = 0; i < scopeSamplesPerChannel; ++i)
    {
        // A shorter vector is padded with silence, and samples past 1024 are not sent.
        const float l = i < (int) left.size() ? left[(size_t) i] : 0.0f;
        const float r = i < (int) right.size() ? right[(size_t) i] : 0.0f;
        putSample (data + 2 * i, toScopeSample (l));
        // Right sample i lands at byte 2 * (1024 + i), so the first right sample is at byte 2048.
        putSample (data + 2 * (scopeSamplesPerChannel + i), toScopeSample (r));
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

juce::var buildPageFrame (bool fresh, const MeterSnapshot& m, const juce::String& scope,
                          const FrameStatus& status, double nowMs,
                          const std::vector<HostChange>& changes,
                          const std::vector<ControllerEvent>& controllers)
{
    // The object is reference-counted and is owned by the var that wraps it on return.
    auto* frame = new juce::DynamicObject();
    frame->setProperty ("fresh", fresh);

    if (fresh)
    {
        frame->setProperty ("inL", orZero (m.inRmsL));
        frame->setProperty ("inR", orZero (m.inRmsR));
        frame->setProperty ("outL", orZero (m.outRmsL));
        frame->setProperty ("outR", orZero (m.outRmsR));
        frame->setProperty ("inPeak", orZero (m.inPeak));
        frame->setProperty ("outPeak", orZero (m.outPeak));
        frame->setProperty ("outClip", m.outClip);
        frame->setProperty ("bits", orZero (m.bits));
        frame->setProperty ("rate", orZero (m.rate));
        frame->setProperty ("chip", orZero (m.chipRms));
        frame->setProperty ("noise", orZero (m.noiseRms));
        frame->setProperty ("echo", orZero (m.echoRms));
        frame->setProperty ("drive", orZero (m.drive));
        frame->setProperty ("glitches", (int) m.glitches);
        frame->setProperty ("dropout", m.dropout);

        juce::Array<juce::var> hits;
        // The count is capped at maxHitsPerPeriod so the snapshot's hit array is never read past
        // its end. Each hit goes out as [band, velocity, beat].
        const int count = juce::jmin ((int) m.hitCount, maxHitsPerPeriod);
        for (int i = 0; i < count; ++i)
        {
            juce::Array<juce::var> hit;
            hit.add ((int) m.hits[i].band);
            hit.add (orZero ((double) m.hits[i].velocity));
            hit.add (orZero (m.hits[i].beat));
            hits.add (hit);
        }
        frame->setProperty ("hits", hits);
        frame->setProperty ("beat", orZero (m.beat));
    }

    frame->setProperty ("scope", scope);
    frame->setProperty ("scopeN", scopeSamplesPerChannel);
    frame->setProperty ("sr", orZero (status.sampleRate));
    frame->setProperty ("hostBpm", orZero (status.hostBpm));
    frame->setProperty ("hostPlaying", status.hostPlaying);
    frame->setProperty ("playing", status.loopPlaying);
    frame->setProperty ("hostAudio", hostAudioAt (status, nowMs));
    frame->setProperty ("bypassed", status.bypassed);
    frame->setProperty ("latency", status.latency);
    if (status.noAudioOutput != nullptr)
        frame->setProperty ("noOutput", juce::String (status.noAudioOutput));
    frame->setProperty ("version", pluginVersionText);

    if (! changes.empty())
    {
        juce::Array<juce::var> host;
        for (const auto& change : changes)
        {
            // An index outside the parameter table is skipped rather than read from parameterIds.
            // If every change is skipped, the frame still carries an empty "host" array.
            if (change.index < 0 || change.index >= parameterCount)
                continue;
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("t", juce::String (parameterIds[change.index]));
            entry->setProperty ("v", orZero ((double) change.value));
            host.add (juce::var (entry));
        }
        frame->setProperty ("host", host);
    }

    frame->setProperty ("midiIn", status.midiInput);
    if (! controllers.empty())
    {
        juce::Array<juce::var> midi;
        for (const auto& event : controllers)
        {
            juce::Array<juce::var> bytes;
            // Only the event's declared size is sent, and never more bytes than the event holds.
            for (int i = 0; i < juce::jmin ((int) event.size, (int) event.bytes.size()); ++i)
                bytes.add ((int) event.bytes[(size_t) i]);
            midi.add (bytes);
        }
        frame->setProperty ("midi", midi);
    }

    // With an unknown room of 0 x 0, the frame has no "room" key at all.
    if (status.roomWidth > 0 && status.roomHeight > 0)
    {
        auto* room = new juce::DynamicObject();
        room->setProperty ("width", status.roomWidth);
        room->setProperty ("height", status.roomHeight);
        frame->setProperty ("room", juce::var (room));
    }

    return juce::var (frame);
}
