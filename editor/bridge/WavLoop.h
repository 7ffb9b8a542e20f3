#pragma once

#include "PageProtocol.h"
#include "audition/WavFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

class LoopPrepareWorker;

// Limits for an audition loop from the page: the file's size, and the length
// of the text that carries it; the file inside is held to wavLimits. All are
// checked against the bytes actually present before the buffer is allocated.
namespace loopLimits
{
constexpr juce::int64 maxFileBytes = pageProtocol::limits::loopFileBytes;
// The base64 text of a file of maxFileBytes.
constexpr int maxBase64Chars = int ((maxFileBytes + 2) / 3 * 4);
}

// Standard base64, read as juce::Base64 reads it, at memory speed: no
// character is skipped (a line break included), "=" may stand only in the
// last two places of a group of four, and groups after a padded one are still
// read. False for any other text, or when `stop` answers true at one of its
// looks; out then holds nothing of use.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out, const std::function<bool()>& stop = {});

// Decodes a base64 WAV file with the plain reader of WavFile.h. On success the
// buffer holds every channel of the file and rate its sample rate; on failure
// both are left as they were and the result names the reason. Takes as long
// as the file is: callers keep it off the host's message thread. It looks at
// `stop` now and then and gives up when it answers true.
WavStatus decodeWav (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate,
                     const std::function<bool()>& stop = {});

// The text the page is shown: "ok", "refused longer than ten minutes",
// "refused not a WAV file", ...
juce::String describeWavStatus (WavStatus status);

// decodeWav with its result as that text.
juce::String decodeWavFromBase64 (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate);

// Decodes the loops the page sends on a thread of its own, so that no file
// holds the host's message thread. Only the newest loop matters: one still
// waiting is dropped for a newer one and the one being decoded stops early.
// A result that is still the newest goes first to `onDecoderThread` (a loop
// can go on to its preparation from there without waiting for the message
// thread), then to `onMessageThread`, unless a newer loop was sent meanwhile
// or the decoder is gone by then.
class LoopDecoder
{
public:
    struct Result
    {
        WavStatus status = WavStatus::empty;
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
    };

    struct Handlers
    {
        std::function<void (Result&)> onDecoderThread;
        std::function<void (const Result&)> onMessageThread;
    };

    LoopDecoder();
    ~LoopDecoder();

    // Message thread.
    void decode (const juce::String& base64, Handlers handlers);

    // Whether a decode is running or waiting.
    bool busy() const;

    LoopDecoder (const LoopDecoder&) = delete;
    LoopDecoder& operator= (const LoopDecoder&) = delete;

private:
    std::unique_ptr<LoopPrepareWorker> worker;
    // The newest request's number; posted results hold it weakly.
    std::shared_ptr<int> newest;
};
