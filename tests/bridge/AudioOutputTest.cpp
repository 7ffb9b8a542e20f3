// Whether the standalone program has somewhere to play, without a sound card:
// no device at all, and a stand-in device with and without outputs.
#include "editor/bridge/AudioOutput.h"

#include <gtest/gtest.h>

namespace
{
// A device that only says what it is; it runs no callbacks of its own.
struct StandInDevice : juce::AudioIODevice
{
    // The output count is fixed at construction, and a manager opening this device sees that many
    // output names.
    explicit StandInDevice (int outputs) : juce::AudioIODevice ("Stand-in", "StandIn"), outputCount (outputs) {}

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < outputCount; ++i)
            names.add ("out " + juce::String (i));
        return names;
    }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        active = outputs;
        // Keeps only the requested outputs below outputCount by clearing the bits from outputCount
        // up to the highest bit asked for. Worked: with 0 outputs and bits 0 and 1 requested, the
        // count is 1 + 1 - 0 = 2, so both bits are cleared and nothing is active; with 2 outputs
        // the count is 0 and both stay. jmax keeps the count from going negative when fewer bits
        // are asked for than there are outputs.
        active.setRange (outputCount, juce::jmax (0, active.getHighestBit() + 1 - outputCount), false);
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // Only records the state; the callback is never called, so no audio runs.
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    int outputCount;
    juce::BigInteger active;
    bool opened = false, playing = false;
};

struct StandInType : juce::AudioIODeviceType
{
    explicit StandInType (int outputs) : juce::AudioIODeviceType ("StandIn"), outputCount (outputs) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Stand-in" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new StandInDevice (outputCount);
    }
    int outputCount;
};

struct Silence : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};
} // namespace

TEST (AudioOutput, OnlyARunningDeviceWithOutputsCounts)
{
    {
        // A manager that has opened no device has nowhere to play.
        juce::AudioDeviceManager none;
        EXPECT_FALSE (hasOpenAudioOutput (none));
    }

    for (const int outputs : { 0, 2 })
    {
        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType (std::make_unique<StandInType> (outputs));
        devices.setCurrentAudioDeviceType ("StandIn", false);
        Silence player;
        devices.addAudioCallback (&player);
        // No inputs and two outputs are asked for. With 0 outputs the device still opens, but open
        // leaves no output active, so only the 2-output case counts.
        devices.initialiseWithDefaultDevices (0, 2);
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << outputs;
        EXPECT_EQ (hasOpenAudioOutput (devices), outputs > 0) << outputs;
        devices.closeAudioDevice();
        // Once closed, the same device no longer counts, whatever its outputs.
        EXPECT_FALSE (hasOpenAudioOutput (devices)) << outputs;
        devices.removeAudioCallback (&player);
    }
}
