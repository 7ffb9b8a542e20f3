#pragma once

// What an audition loop sent by the page costs the host's message thread: the
// "loop" message handled by the real bridge and processor, then every turn of
// the message loop until the bridge and the processor have nothing left to do
// for it. Needs JUCE's message manager on the calling thread.
#include "ProcessorProbe.h"
#include "editor/bridge/PageBridge.h"
#include "editor/bridge/ProcessorLink.h"
#include "processor/QuillmereProcessor.h"
#include "tests/fuzz/HostileWavs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

class LoopIntake
{
public:
    LoopIntake() : bridge (bindProcessor (processor), silentEditor(), juce::File())
    {
        processor.prepareToPlay (48000.0, 512);
        processor.hostBpm.store (120.0);
    }

    // 16-bit PCM of a slow sine, as the page's own encoder or a drop would bring.
    static hostileWavs::Bytes pcmFile (int channels, int rate, int frames)
    {
        using hostileWavs::operator+;
        hostileWavs::Bytes samples;
        samples.reserve ((size_t) frames * (size_t) channels * 2);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                hostileWavs::put16 (samples, (std::uint32_t) (std::int16_t) (12000.0 * std::sin (0.01 * i)));
        return hostileWavs::riff (hostileWavs::fmt (channels, (std::uint32_t) rate, 16) + hostileWavs::chunk ("data", samples));
    }

    // A file of exactly the size limit, stereo at 44.1 kHz: as long as a
    // CD-quality file may be.
    static hostileWavs::Bytes largestAcceptedFile()
    {
        return pcmFile (2, 44100, int ((loopLimits::maxFileBytes - 44) / 4));
    }

    static juce::var loopMessage (const juce::String& base64)
    {
        auto* message = new juce::DynamicObject();
        message->setProperty ("type", "loop");
        message->setProperty ("name", "bench");
        message->setProperty ("bpm", 100.0);
        message->setProperty ("base64", base64);
        return juce::var (message);
    }

    // The longest single turn in milliseconds, or nothing when the loop has
    // not settled within a minute.
    std::optional<double> longestTurnMs (const juce::String& base64)
    {
        using Clock = std::chrono::steady_clock;
        const auto msSince = [] (Clock::time_point start) {
            return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        };

        const auto message = loopMessage (base64);
        auto start = Clock::now();
        bridge.handlePageMessage (message);
        double longest = msSince (start);

        // Until the decode and the preparation are done and every posted
        // result has run.
        const auto deadline = Clock::now() + std::chrono::seconds (60);
        for (;;)
        {
            start = Clock::now();
            const bool ran = juce::dispatchNextMessageOnSystemQueue (true);
            if (ran)
                longest = std::max (longest, msSince (start));
            else if (! bridge.isDecodingLoop() && ! probe.preparing())
                return longest;
            else
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            if (Clock::now() > deadline)
                return std::nullopt;
        }
    }

private:
    static BridgeEditor silentEditor()
    {
        BridgeEditor editor;
        editor.emit = [] (const juce::Identifier&, const juce::var&) { return true; };
        editor.canEmit = [] { return true; };
        return editor;
    }

    QuillmereProcessor processor;
    PageBridge bridge;
    ProcessorProbe probe { processor };
};
