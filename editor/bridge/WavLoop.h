#pragma once

#include "audition/WavFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Limits for the text that carries an audition loop from the page; the file
// inside it is held to wavLimits. Both are checked against the bytes actually
// present before the buffer is allocated.
namespace loopLimits
{
constexpr int maxBase64Chars = 48 * 1024 * 1024;
// The largest file whose base64 text stays within maxBase64Chars.
constexpr juce::int64 maxFileBytes = juce::int64 (maxBase64Chars) / 4 * 3;
}

// Standard base64, read as juce::Base64 reads it, at memory speed: no
// character is skipped (a line break included), "=" may stand only in the
// last two places of a group of four, and groups after a padded one are still
// read. False for any other text; out then holds nothing of use.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out);

// Decodes a base64 WAV file with the plain reader of WavFile.h. On success the
// buffer holds every channel of the file and rate its sample rate; on failure
// both are left as they were and the result names the reason. Takes as long
// as the file is: callers keep it off the host's message thread.
WavStatus decodeWav (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate);

// The text the page is shown: "ok", "refused longer than ten minutes",
// "refused not a WAV file", ...
juce::String describeWavStatus (WavStatus status);

// decodeWav with its result as that text.
juce::String decodeWavFromBase64 (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate);
