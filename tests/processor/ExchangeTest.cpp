/*
 * Tests the two-way value exchange between the page and the host, along with the scope copy, the
 * page's stored text and the meter merge. HostSpy listens on the processor the way a host would:
 * it counts change gestures and value changes and keeps the last value sent. Values from the page
 * go out through setParameterFromUi. Values from the host arrive through setValueNotifyingHost and
 * are read per parameter with takeHostChange, which clears the flag it reports. ProcessorProbe
 * shows the host value, the value the page last knew and the pending flag between those steps.
 */
#include "ProcessorProbe.h"

#include "processor/MeterMerge.h"

#include <gtest/gtest.h>

namespace
{
// Only gesture begins and value changes are counted; the processor-changed callback is ignored.
struct HostSpy : juce::AudioProcessorListener
{
    int gestures = 0;
    int changes = 0;
    // -1 means no change has been reported yet, since it lies outside the 0..1 range a parameter
    // sends.
    float lastValue = -1.0f;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override
    {
        ++changes;
        lastValue = v;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};

struct ExchangeFixture : testing::Test
{
    QuillmereProcessor p;
    ProcessorProbe probe { p };
    HostSpy spy;
    // The spy is added for each test and removed in TearDown, before the processor member is
    // destroyed.
    void SetUp() override { p.addListener (&spy); }
    void TearDown() override { p.removeListener (&spy); }

    // Acts as the host, moving the parameter whose id sits at this index in parameterIds.
    void hostSets (int index, float v) { parameterById (p, parameterIds[index])->setValueNotifyingHost (v); }
};
} // namespace

TEST_F (ExchangeFixture, PageChangeReachesHostOnceAndDoesNotComeBack)
{
    // A page move to 0.5 reaches the host as one gesture. The host's echo of it must not be
    // flagged back to the page.
    p.setParameterFromUi (param::drive, 0.5f);
    EXPECT_EQ (spy.gestures, 1);
    EXPECT_FLOAT_EQ (spy.lastValue, 0.5f);
    EXPECT_EQ (probe.hostChanged (param::drive), 0);
    float v = 0.0f;
    EXPECT_FALSE (p.takeHostChange (param::drive, v));
}

TEST_F (ExchangeFixture, PageValueEqualToTheHostsIsOnlyRecorded)
{
    // 0.15 already matches the host's value for drive, so nothing is sent to the host and only the
    // page's known value is recorded.
    p.setParameterFromUi (param::drive, 0.15f);
    EXPECT_EQ (spy.gestures, 0);
    EXPECT_EQ (spy.changes, 0);
    EXPECT_FLOAT_EQ (probe.uiKnownValue (param::drive), 0.15f);
}

TEST_F (ExchangeFixture, AGlideEndsWithTheHostOnExactlyThePagesValue)
{
    // Each glide's last step is finer than the tolerance that keeps the
    // page's own changes from coming back to it.
    const struct
    {
        const char* what;
        int index;
        std::vector<float> steps;
    } glides[] = {
        { "noise down to 0.002", param::noise, { 0.25f, 0.1f, 0.02f, 0.0021f, 0.00207f, 0.002f } },
        { "mix from 0.39 to 0.38", param::mix, { 0.39f, 0.3805f, 0.38004f, 0.38f } },
        { "output back up by a hair", param::output, { 0.49995f, 0.5f } },
    };
    for (const auto& glide : glides)
    {
        SCOPED_TRACE (glide.what);
        // Counting from gesturesBefore lets each glide be judged by its own gestures alone.
        const int gesturesBefore = spy.gestures;
        for (const float step : glide.steps)
            p.setParameterFromUi (glide.index, step);
        // This is exact equality, not FLOAT_EQ: the host must hold the very float the page sent
        // last.
        EXPECT_EQ (parameterById (p, parameterIds[glide.index])->getValue(), glide.steps.back());
        EXPECT_EQ (spy.lastValue, glide.steps.back()) << "the host was told";
        // Every step opens a gesture, so the six-step noise glide gives six, including the final
        // steps that are finer than the tolerance.
        EXPECT_EQ (spy.gestures - gesturesBefore, (int) glide.steps.size());
        float v = 0.0f;
        EXPECT_FALSE (p.takeHostChange (glide.index, v)) << "nothing comes back to the page";
    }
}

TEST_F (ExchangeFixture, PageValuesOutOfRangeOrNotANumber)
{
    // NaN, infinity and indexes outside 0..parameterCount-1 are dropped with no gesture. 7.0 is
    // still taken, clamped to the top of the normalised range.
    p.setParameterFromUi (param::drive, std::numeric_limits<float>::quiet_NaN());
    p.setParameterFromUi (param::drive, std::numeric_limits<float>::infinity());
    p.setParameterFromUi (-1, 0.5f);
    p.setParameterFromUi (parameterCount, 0.5f);
    EXPECT_EQ (spy.gestures, 0);
    p.setParameterFromUi (param::drive, 7.0f);
    EXPECT_FLOAT_EQ (parameterById (p, "drive")->getValue(), 1.0f);
}

TEST_F (ExchangeFixture, HostMovesAreFlaggedPastTheTolerance)
{
    // 0.15005 is only 0.00005 from the 0.15 the page knows, so it is stored but not flagged. 0.2
    // is 0.05 away and is flagged. Taking it returns the value, clears the flag and makes 0.2 the
    // page's known value, so a second take finds nothing.
    hostSets (param::drive, 0.15005f);
    EXPECT_FLOAT_EQ (probe.hostValue (param::drive), 0.15005f);
    EXPECT_EQ (probe.hostChanged (param::drive), 0);

    hostSets (param::drive, 0.2f);
    EXPECT_EQ (probe.hostChanged (param::drive), 1);
    float v = 0.0f;
    EXPECT_TRUE (p.takeHostChange (param::drive, v));
    EXPECT_FLOAT_EQ (v, 0.2f);
    EXPECT_EQ (probe.hostChanged (param::drive), 0);
    EXPECT_FLOAT_EQ (probe.uiKnownValue (param::drive), 0.2f);
    EXPECT_FALSE (p.takeHostChange (param::drive, v));
}

TEST_F (ExchangeFixture, PendingFlagKeepsTheNewestValue)
{
    // Once a change is pending, a later host move replaces the value even if it falls back within
    // tolerance, so the page gets 0.15002 rather than the stale 0.2.
    hostSets (param::drive, 0.2f);
    hostSets (param::drive, 0.15002f); // within tolerance of what the page knows, but a change is pending
    EXPECT_EQ (probe.hostChanged (param::drive), 1);
    float v = 0.0f;
    ASSERT_TRUE (p.takeHostChange (param::drive, v));
    EXPECT_FLOAT_EQ (v, 0.15002f);
}

TEST_F (ExchangeFixture, MarkAllFlagsEveryParameterOnce)
{
    // Flags every parameter once, so each takeHostChange succeeds a single time. Indexes -1 and
    // parameterCount report nothing.
    p.markAllParametersChanged();
    float v = 0.0f;
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_TRUE (p.takeHostChange (i, v)) << parameterIds[i];
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_FALSE (p.takeHostChange (i, v)) << parameterIds[i];
    EXPECT_FALSE (p.takeHostChange (-1, v));
    EXPECT_FALSE (p.takeHostChange (parameterCount, v));
}

TEST_F (ExchangeFixture, HostParameterIndexById)
{
    // Ids map to host indexes by exact, case-sensitive match. console is index 0 and output is
    // index 32, the last of the thirty-three; bypass has no index here.
    EXPECT_EQ (p.findHostParameterIndex ("output"), 32);
    EXPECT_EQ (p.findHostParameterIndex ("console"), 0);
    EXPECT_EQ (p.findHostParameterIndex ("bypass"), -1);
    EXPECT_EQ (p.findHostParameterIndex ("Drive"), -1);
}

TEST_F (ExchangeFixture, ScopeCopyIsTheNewestSamplesOldestFirst)
{
    // The scope holds 1024 samples per channel and starts silent.
    std::vector<float> left, right;
    p.copyScope (left, right);
    ASSERT_EQ (left.size(), 1024u);
    EXPECT_EQ (std::count (left.begin(), left.end(), 0.0f), 1024);

    // 100 samples through a bypassed processor land in the rings unchanged.
    p.prepareToPlay (48000.0, 100);
    // Bypass lets the ramps 1..100 and -1..-100 through unchanged. After 924 zeros, the copy's
    // last 100 slots can then be checked value by value, oldest first.
    parameterById (p, "bypass")->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> block (2, 100);
    for (int k = 0; k < 100; ++k)
    {
        block.setSample (0, k, static_cast<float> (k + 1));
        block.setSample (1, k, -static_cast<float> (k + 1));
    }
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    p.copyScope (left, right);
    for (int k = 0; k < 924; ++k)
        ASSERT_EQ (left[(size_t) k], 0.0f);
    for (int k = 0; k < 100; ++k)
    {
        EXPECT_EQ (left[(size_t) (924 + k)], static_cast<float> (k + 1));
        EXPECT_EQ (right[(size_t) (924 + k)], -static_cast<float> (k + 1));
    }
}

TEST_F (ExchangeFixture, UiStateIsKeptAsGivenWithinItsCap)
{
    // Text is kept exactly as given. One byte over maxUiStateBytes is refused, and the previous
    // text stays in place.
    EXPECT_TRUE (p.setUiState ("{\"a\":1}"));
    EXPECT_EQ (p.getUiState(), "{\"a\":1}");
    const juce::String huge = juce::String::repeatedString ("x", QuillmereProcessor::maxUiStateBytes + 1);
    EXPECT_FALSE (p.setUiState (huge));
    EXPECT_EQ (p.getUiState(), "{\"a\":1}");
}

TEST (MeterMerge, RulesFieldByField)
{
    MeterSnapshot target;
    bool hasData = false;
    MeterSnapshot first;
    first.outRmsL = 0.3;
    first.inPeak = 0.9;
    first.glitches = 3;
    first.bits = 5.0;
    first.hitCount = 30;
    for (int k = 0; k < 30; ++k)
        first.hits[k].beat = k;
    // The first merge into an empty target sets hasData and takes all 30 hits.
    mergeMeterSnapshot (target, first, hasData);
    EXPECT_TRUE (hasData);
    EXPECT_EQ (target.hitCount, 30);

    MeterSnapshot newer;
    newer.outRmsL = 0.2;
    newer.inPeak = 1.2;
    newer.outClip = true;
    newer.glitches = 4;
    newer.bits = 7.0;
    newer.rate = 9000.0;
    newer.beat = 12.5;
    newer.hitCount = 40;
    for (int k = 0; k < 40; ++k)
        newer.hits[k].beat = 100 + k;
    // After this merge, outRmsL stays 0.3 against the newer 0.2, inPeak rises to 1.2, outClip is
    // set and glitches add up to 7. bits, rate and beat take the newer values. Hits append until
    // 64: the first snapshot's 30, then the newer one's first 34 (beats 100..133), dropping its
    // last 6.
    mergeMeterSnapshot (target, newer, hasData);

    EXPECT_DOUBLE_EQ (target.outRmsL, 0.3);
    EXPECT_DOUBLE_EQ (target.inPeak, 1.2);
    EXPECT_TRUE (target.outClip);
    EXPECT_EQ (target.glitches, 7);
    EXPECT_DOUBLE_EQ (target.bits, 7.0);
    EXPECT_DOUBLE_EQ (target.rate, 9000.0);
    EXPECT_DOUBLE_EQ (target.beat, 12.5);
    ASSERT_EQ (target.hitCount, 64);
    EXPECT_DOUBLE_EQ (target.hits[29].beat, 29.0);
    EXPECT_DOUBLE_EQ (target.hits[30].beat, 100.0);
    EXPECT_DOUBLE_EQ (target.hits[63].beat, 133.0);
}
