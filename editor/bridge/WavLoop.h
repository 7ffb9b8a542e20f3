#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Limits for an audition loop sent by the page. The text and the file are
// outside input: everything is checked against these and against the bytes
// actually present before the buffer is allocated.
namespace loopLimits
{
constexpr int maxBase64Chars = 48 * 1024 * 1024;
// The largest file whose base64 text stays within maxBase64Chars.
constexpr juce::int64 maxFileBytes = juce::int64 (maxBase64Chars) / 4 * 3;
constexpr int maxChannels = 8;
constexpr double minRate = 8000.0;
constexpr double maxRate = 384000.0;
constexpr double maxSeconds = 600.0;
}

enum class WavStatus
{
    ok,
    empty,
    tooLarge,
    notBase64,
    notWav,
    channelCount,
    sampleRate,
    sampleFormat,
    tooLong,
    truncated,
    unreadable
};

// Standard base64, read as juce::Base64 reads it, at memory speed: no
// character is skipped (a line break included), "=" may stand only in the
// last two places of a group of four, and groups after a padded one are still
// read. False for any other text; out then holds nothing of use.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out);

// Decodes a base64 WAV file. On success the buffer holds every channel of the
// file and rate its sample rate; on failure both are left as they were and the
// result names the reason.
WavStatus decodeWav (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate);

// The text the page is shown: "ok", "refused too long", "refused not a WAV
// file", ...
juce::String describeWavStatus (WavStatus status);

// decodeWav with its result as that text.
juce::String decodeWavFromBase64 (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate);
