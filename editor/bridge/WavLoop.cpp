#include "WavLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

juce::String decodeWavFromBase64 (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate)
{
    if (base64.isEmpty())
        return "refused empty";
    if (base64.length() > loopLimits::maxBase64Chars)
        return "refused too large";

    juce::MemoryBlock bytes;
    {
        // The decoder skips nothing: any other character, a line break
        // included, makes the text invalid.
        juce::MemoryOutputStream out (bytes, false);
        if (! juce::Base64::convertFromBase64 (out, base64))
            return "refused not base64";
    }

    const auto available = (juce::int64) bytes.getSize();
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    if (reader == nullptr)
        return "refused not a WAV file";

    const auto channels = (int) reader->numChannels;
    const auto fileRate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;
    const auto bits = (int) reader->bitsPerSample;

    if (frames <= 0)
        return "refused empty";
    if (channels < 1 || channels > loopLimits::maxChannels)
        return "refused channel count";
    if (! std::isfinite (fileRate) || fileRate < loopLimits::minRate || fileRate > loopLimits::maxRate)
        return "refused sample rate";
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "refused sample format";
    if ((double) frames > loopLimits::maxSeconds * fileRate)
        return "refused too long";
    // The header's data size is not checked by the reader: the frames it
    // claims must be there.
    if (frames * channels * (bits / 8) > available)
        return "refused truncated";

    juce::AudioBuffer<float> decoded (channels, (int) frames);
    if (! reader->read (&decoded, 0, (int) frames, 0, true, true))
        return "refused unreadable";

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = decoded.getWritePointer (ch);
        for (int i = 0; i < (int) frames; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    buffer = std::move (decoded);
    rate = fileRate;
    return "ok";
}
