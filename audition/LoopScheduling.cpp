#include "processor/QuillmereProcessor.h"

#include "audition/LoopPrepareWorker.h"

#include <cmath>

namespace
{
constexpr double tempoMoveBpm = 0.05;
constexpr double rateMoveHz = 1.0;
} // namespace

double QuillmereProcessor::stretchRatioFor (double hostTempo, double loopTempo)
{
    if (loopTempo > 0.0 && hostTempo > 0.0 && std::abs (hostTempo - loopTempo) >= tempoMoveBpm)
        return hostTempo / loopTempo;
    return 1.0;
}

void QuillmereProcessor::setLoopSource (juce::AudioBuffer<float>&& audio, double sampleRate, const juce::String& name,
                                        double bpm)
{
    juce::AudioBuffer<float> taken (std::move (audio));
    audio.setSize (0, 0);

    // A rate outside what any WAV player meets would size the resampled loop
    // by an absurd factor: such a source is refused and the current one stays.
    if (! (sampleRate >= minLoopSourceRate && sampleRate <= maxLoopSourceRate))
        return;
    if (! std::isfinite (bpm) || bpm < minLoopBpm || bpm > maxLoopBpm)
        bpm = 0.0;

    for (int ch = 0; ch < taken.getNumChannels(); ++ch)
    {
        float* samples = taken.getWritePointer (ch);
        for (int k = 0; k < taken.getNumSamples(); ++k)
            if (! std::isfinite (samples[k]))
                samples[k] = 0.0f;
    }

    auto source = std::make_shared<LoopSrc>();
    source->audio = std::move (taken);
    source->sampleRate = sampleRate;
    source->bpm = bpm;
    source->name = name;

    const std::lock_guard<std::mutex> lock (auditionMutex);
    loopSrc = std::move (source);
    loopBpm.store (bpm);
    startLoopPreparation();
}

void QuillmereProcessor::scheduleLoopPrepare()
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    startLoopPreparation();
}

void QuillmereProcessor::refreshLoopForHost()
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    const double host = hostBpm.load();
    if (loopSrc == nullptr || ! (loopSrc->bpm > 0.0) || ! (host > 0.0))
        return;
    if (std::abs (host - loopScheduledBpm) < tempoMoveBpm
        && std::abs (currentSampleRate.load() - loopScheduledRate) < rateMoveHz)
        return;
    startLoopPreparation();
}

void QuillmereProcessor::startLoopPreparation()
{
    std::shared_ptr<const LoopSrc> source = loopSrc;
    if (source == nullptr || source->audio.getNumSamples() == 0 || source->audio.getNumChannels() == 0
        || ! (source->sampleRate > 0.0))
        return;

    const double host = hostBpm.load();
    const double rate = currentSampleRate.load();
    const double ratio = stretchRatioFor (host, source->bpm);
    loopScheduledBpm = host;
    loopScheduledRate = rate;

    // A ratio this far out is a host reporting nonsense; the current loop stays.
    if (! (ratio >= minStretchRatio && ratio <= maxStretchRatio))
        return;

    const int generation = ++loopGeneration;
    if (loopWorker == nullptr)
        loopWorker = std::make_unique<LoopPrepareWorker>();

    juce::WeakReference<QuillmereProcessor> weak (this);
    // A request still waiting is replaced by this one, and a running one stops
    // at its next check: only the newest preparation runs to its end.
    loopWorker->submit ([weak, source, rate, ratio, generation] (const std::function<bool()>& cancelled) {
        std::shared_ptr<const LoopPlay> play = prepareLoopJob (*source, rate, ratio, cancelled);
        if (play == nullptr || cancelled())
            return;
        juce::MessageManager::callAsync ([weak, play, generation]() {
            auto* processor = weak.get();
            if (processor == nullptr)
                return;
            const std::lock_guard<std::mutex> lock (processor->auditionMutex);
            if (generation != processor->loopGeneration)
                return;
            processor->installPreparedLoop (play);
        });
    });
}

void QuillmereProcessor::installPreparedLoop (std::shared_ptr<const LoopPlay> play)
{
    loopLock.enter();
    loopPlay.swap (play);
    loopLock.exit();
    // The previous loop goes here, outside the lock, unless a block holds it.
}

void QuillmereProcessor::stopLoopJobs()
{
    std::unique_ptr<LoopPrepareWorker> worker;
    {
        const std::lock_guard<std::mutex> lock (auditionMutex);
        worker = std::move (loopWorker);
    }
    // Cancels the running job and waits for its thread.
    worker.reset();
}
