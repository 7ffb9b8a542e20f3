/*
 * The audio-thread side of the processor: it prepares the engine and chunk buffers for a sample
 * rate, then runs each block. A block reads the host play head, applies page values and changed
 * host parameters as engine targets, and passes the audio through the engine in chunks no larger
 * than the prepared buffers. A successful prepareToPlay must come first: until then the chunk
 * buffers are empty and processBlock stops early. Page values and meters cross threads through
 * locks that this side only tries to take, so the audio thread never waits. The output also feeds
 * a ring of atomics that the editor copies as a scope.
 */
#include "processor/QuillmereProcessor.h"

#include "engine/Formulas.h"
#include "processor/MeterMerge.h"

#include <algorithm>
#include <cmath>

// Choice parameters become a choice index through choiceIndexOf. Every other value is held to
// 0..1, so 1.3 gives 1.0 and -0.2 gives 0.0.
double QuillmereProcessor::normalisedToPlain (int index, float value)
{
    const int choices = getChoiceCount (index);
    if (choices != 0)
        return choiceIndexOf (value, choices);
    return value < 0.0f ? 0.0 : std::min (1.0, static_cast<double> (value));
}

void QuillmereProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate the engine refuses leaves no chunk capacity: blocks then pass
    // through unchanged instead of running an engine tuned for another rate.
    if (! engine.prepare (sampleRate))
    {
        inputLeft.clear();
        inputRight.clear();
        wetLeft.clear();
        wetRight.clear();
        return;
    }
    currentSampleRate.store (sampleRate);

    // A host that announces 32 samples still gets 64-sample buffers. Blocks longer than the
    // capacity are split into chunks in processBlock, not refused.
    const size_t capacity = static_cast<size_t> (std::clamp (maximumExpectedSamplesPerBlock, 64, maxChunkCapacity));
    inputLeft.assign (capacity, 0.0f);
    inputRight.assign (capacity, 0.0f);
    wetLeft.assign (capacity, 0.0f);
    wetRight.assign (capacity, 0.0f);

    // ORing in 1 makes the seed odd, so it is never 0.
    engine.seedRandom (static_cast<uint64_t> (juce::Time::getMillisecondCounter() | 1u));
    // Forcing sends every finite target even when its raw value matches the last one seen.
    refreshEngineParameters (true);
    engine.reset();
    setLatencySamples (0);
    audition.rewind();
    scheduleLoopPrepare();
}

// Host parameter i drives engine parameter engineIndex[i]. A value is sent only when it has
// changed or when forced. The mix is also resent when the page bypass flips, so turning the bypass
// off restores an unchanged mix of, say, 0.7 from its held 0.
void QuillmereProcessor::refreshEngineParameters (bool force)
{
    const int pb = pageBypass.load();
    const bool pageBypassChanged = pb != lastPageBypass;
    lastPageBypass = pb;

    for (int i = 0; i < parameterCount; ++i)
    {
        const int g = engineIndex[i];
        if (rawValues[i] == nullptr || g < 0 || g >= parameterCount)
            continue;

        const float v = rawValues[i]->load();
        // A host can set anything; a value that is not a number never reaches the engine.
        if (! std::isfinite (v))
            continue;
        if (! force && v == lastRawValue[i] && ! (g == param::mix && pageBypassChanged))
            continue;
        lastRawValue[i] = v;

        double plain = normalisedToPlain (g, v);
        if (g == param::mix && pb != 0)
            plain = 0.0;
        engine.setTarget (g, plain);
    }
}

// Page values are already plain and use the engine's own index. Choices are rounded by roundStep
// and held to 0..choices-1, so with 3 choices anything rounding above 2 gives 2. Other values are
// held to 0..1.
void QuillmereProcessor::applyValueSet (const ParamValueSet& set)
{
    for (int i = 0; i < parameterCount; ++i)
    {
        if (! set.isSet[i] || ! std::isfinite (set.values[i]))
            continue;

        double x = set.values[i];
        if (i == param::mix && pageBypass.load() != 0)
            x = 0.0;
        const int choices = getChoiceCount (i);
        if (choices != 0)
            x = std::clamp (roundStep (x), 0, choices - 1);
        else
            x = x < 0.0 ? 0.0 : std::min (1.0, x);

        engine.setTarget (i, x);
    }
}

// The steps of one block, in order: play head, page values, parameters, then
// the block in chunks of at most the prepared capacity, each chunk filled from
// the audition loop, from silence or from the host input, run through the
// engine and written out.
void QuillmereProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The effect sends no MIDI: what came in goes to the page, not back out.
    midiControllers.collect (midi);
    midi.clear();

    double beat = readPlayHead();
    takePendingUiValues();
    refreshEngineParameters (false);

    const int n = buffer.getNumSamples();
    const int inputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int capacity = static_cast<int> (inputLeft.size());
    // This stop comes after the MIDI and page values have been taken, so those queues still drain
    // while the engine is unprepared.
    if (capacity == 0)
        return;
    followMeterReader (n);

    const std::shared_ptr<const LoopPlay> loop = audition.takeLoopForBlock();
    const bool useLoop = loop != nullptr;

    const double host = hostBpm.load();
    const double fromLoop = loopBpm.load();
    // Tempo comes from the host when it reports one, then from the audition loop, and otherwise is
    // 120.
    tempoBpm = host > 0.0 ? host : (fromLoop > 0.0 ? fromLoop : 120.0);
    // A beat of -1 means the host gave no usable position. The beat then carries on from where the
    // previous block left it.
    if (beat < 0.0)
        beat = lastBeatPosition;

    const bool standalone = wrapperType == wrapperType_Standalone;
    const double rate = currentSampleRate.load();

    // With n = 1500 and a capacity of 512, the chunks are 512, 512 and 476 samples.
    for (int offset = 0; offset < n; offset += capacity)
    {
        const int c = std::min (n - offset, capacity);
        // Loop audio always counts as signal and silence never does. Host input counts only when
        // fillInputFromHost finds a sample that is not 0.
        bool signal = useLoop;

        if (useLoop)
        {
            audition.readLoop (*loop, inputLeft.data(), inputRight.data(), c);
        }
        else if (standalone || inputs == 0)
        {
            std::fill_n (inputLeft.begin(), c, 0.0f);
            std::fill_n (inputRight.begin(), c, 0.0f);
        }
        else if (fillInputFromHost (buffer, inputs, offset, c))
        {
            signal = true;
            lastSignalMs.store (juce::Time::getMillisecondCounterHiRes());
        }

        runEngineChunk (c, beat, signal);
        // 512 samples at 48000 Hz and 120 BPM advance the beat by 512 / 48000 * 120 / 60, about
        // 0.0213 beats.
        beat += c / rate * tempoBpm / 60.0;
        writeChunkOutput (buffer, outputs, offset, c);
    }

    // The engine is stereo, so any output channels past the first two are silenced.
    for (int ch = 2; ch < outputs; ++ch)
        buffer.clear (ch, 0, n);
    lastBeatPosition = beat;

    finishBlockMeters();
    // `loop` goes here. A loop replaced meanwhile is still held by the
    // retired list, so letting go of it never frees it on this thread.
}

double QuillmereProcessor::readPlayHead()
{
    double beat = -1.0;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm))
                    hostBpm.store (*bpm);

            const bool playing = position->getIsPlaying();
            if (playing)
                if (const auto ppq = position->getPpqPosition())
                    if (std::isfinite (*ppq))
                        beat = *ppq;

            hostPlaying.store (playing ? 1 : 0);
            // Only the change from stopped to playing ends the audition. A host that keeps playing
            // leaves a loop started later alone.
            if (playing && ! wasHostPlaying)
                loopPlaying.store (0); // the start of host playback ends the audition
            wasHostPlaying = playing;
        }
    }
    return beat;
}

void QuillmereProcessor::takePendingUiValues()
{
    // tryEnter means the audio thread never waits on pushUiValues. When the lock is busy, the
    // values stay pending for the next block. The isSet flags are cleared while the lock is still
    // held, so a later push starts a fresh set.
    if (uiValuesPending.load() != 0 && uiValuesLock.tryEnter())
    {
        uiValuesPending.store (0);
        applyValueSet (pendingUiValues);
        std::fill (std::begin (pendingUiValues.isSet), std::end (pendingUiValues.isSet), false);
        uiValuesLock.exit();
    }
}

bool QuillmereProcessor::fillInputFromHost (const juce::AudioBuffer<float>& buffer, int inputs, int offset, int count)
{
    const float* hostL = buffer.getReadPointer (0, offset);
    // A mono input feeds both sides.
    const float* hostR = buffer.getReadPointer (inputs >= 2 ? 1 : 0, offset);
    bool any = false;
    for (int k = 0; k < count; ++k)
    {
        inputLeft[(size_t) k] = hostL[k];
        inputRight[(size_t) k] = hostR[k];
        // Any sample not exactly 0, NaN included, marks the chunk as signal.
        any = any || ! (hostL[k] == 0.0f) || ! (hostR[k] == 0.0f);
    }
    return any;
}

void QuillmereProcessor::runEngineChunk (int count, double beat, bool signal)
{
    jassert (count > 0 && count <= static_cast<int> (inputLeft.size()));
    engine.process (inputLeft.data(), inputRight.data(), wetLeft.data(), wetRight.data(), count, beat, tempoBpm,
                    signal);

    // Meters the engine publishes in several chunks of one block are merged into blockMeters,
    // which is published once at the end of the block.
    if (engine.metersFresh())
    {
        engine.clearMetersFresh();
        mergeMeterSnapshot (blockMeters, engine.publishedMeters(), blockMetersValid);
    }
}

// Hit detection stays on only while the editor has read meters within the last second of audio. At
// 48000 Hz, detection turns off 48000 samples after the last readMeters call.
void QuillmereProcessor::followMeterReader (int count)
{
    const uint32_t reads = meterReads.load (std::memory_order_relaxed);
    if (reads != meterReadsSeen)
    {
        meterReadsSeen = reads;
        samplesSinceMeterRead = 0;
    }
    engine.setHitDetection (static_cast<double> (samplesSinceMeterRead) < currentSampleRate.load());
    samplesSinceMeterRead += count;
}

void QuillmereProcessor::writeChunkOutput (juce::AudioBuffer<float>& buffer, int outputs, int offset, int count)
{
    // When bypassed, the output is the chunk's input, which holds the audition loop's audio while
    // one plays.
    const bool bypassed = bypassParameter != nullptr && bypassParameter->get();
    const float* outL = bypassed ? inputLeft.data() : wetLeft.data();
    const float* outR = bypassed ? inputRight.data() : wetRight.data();

    if (outputs >= 1)
        buffer.copyFrom (0, offset, outL, count);
    if (outputs >= 2)
        buffer.copyFrom (1, offset, outR, count);

    writeScope (outL, outR, count);
}

void QuillmereProcessor::writeScope (const float* left, const float* right, int count)
{
    int w = scopeWritePos.load (std::memory_order_relaxed);
    for (int k = 0; k < count; ++k)
    {
        scopeLeft[(size_t) w].store (left[k], std::memory_order_relaxed);
        scopeRight[(size_t) w].store (right[k], std::memory_order_relaxed);
        // The mask wraps correctly only because scopeSize is a power of two.
        w = (w + 1) & (scopeSize - 1);
    }
    // The position is stored after the samples it covers, so copyScope reads up to written data.
    scopeWritePos.store (w);
}

void QuillmereProcessor::finishBlockMeters()
{
    // When the lock is busy, blockMeters stays valid and keeps merging, so nothing is lost before
    // the next block publishes it.
    if (blockMetersValid && meterLock.tryEnter())
    {
        mergeMeterSnapshot (publishedMeters, blockMeters, metersFresh);
        blockMetersValid = false;
        meterLock.exit();
    }
}
