#include "processor/QuillmereProcessor.h"

#include "audition/LoopJobTracker.h"

#include <cmath>

namespace
{
constexpr double tempoMoveBpm = 0.05;
constexpr double rateMoveHz = 1.0;
} // namespace

double QuillmereProcessor::stretchRatioFor(double hostTempo, double loopTempo)
{
    if (loopTempo > 0.0 && hostTempo > 0.0 && std::abs(hostTempo - loopTempo) >= tempoMoveBpm)
        return hostTempo / loopTempo;
    return 1.0;
}

void QuillmereProcessor::setLoopSource(juce::AudioBuffer<float>&& audio, double sampleRate, const juce::String& name,
                                       double bpm)
{
    juce::AudioBuffer<float> taken(std::move(audio));
    audio.setSize(0, 0);

    // A rate outside what any WAV player meets would size the resampled loop
    // by an absurd factor: such a source is refused and the current one stays.
    if (! (sampleRate >= minLoopSourceRate && sampleRate <= maxLoopSourceRate))
        return;
    if (! std::isfinite(bpm) || bpm < minLoopBpm || bpm > maxLoopBpm)
        bpm = 0.0;

    for (int ch = 0; ch < taken.getNumChannels(); ++ch)
    {
        float* samples = taken.getWritePointer(ch);
        for (int k = 0; k < taken.getNumSamples(); ++k)
            if (! std::isfinite(samples[k]))
                samples[k] = 0.0f;
    }

    auto source = std::make_shared<LoopSrc>();
    source->audio = std::move(taken);
    source->sampleRate = sampleRate;
    source->bpm = bpm;
    source->name = name;

    const std::lock_guard<std::mutex> lock(auditionMutex);
    loopSrc = std::move(source);
    loopBpm.store(bpm);
    startLoopPreparation();
}

void QuillmereProcessor::scheduleLoopPrepare()
{
    const std::lock_guard<std::mutex> lock(auditionMutex);
    startLoopPreparation();
}

void QuillmereProcessor::refreshLoopForHost()
{
    const std::lock_guard<std::mutex> lock(auditionMutex);
    const double host = hostBpm.load();
    if (loopSrc == nullptr || ! (loopSrc->bpm > 0.0) || ! (host > 0.0))
        return;
    if (std::abs(host - loopScheduledBpm) < tempoMoveBpm
        && std::abs(currentSampleRate.load() - loopScheduledRate) < rateMoveHz)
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
    const double ratio = stretchRatioFor(host, source->bpm);
    loopScheduledBpm = host;
    loopScheduledRate = rate;

    // A ratio this far out is a host reporting nonsense; the current loop stays.
    if (! (ratio >= minStretchRatio && ratio <= maxStretchRatio))
        return;

    const int generation = ++loopGeneration;
    if (loopJobs == nullptr)
        loopJobs = std::make_shared<LoopJobTracker>();
    loopJobs->newestGeneration.store(generation);

    juce::WeakReference<QuillmereProcessor> weak(this);
    auto tracker = loopJobs;
    tracker->jobStarted();

    const bool launched = juce::Thread::launch([weak, source, rate, ratio, generation, tracker]() mutable {
        // Nothing may escape this thread: an allocation that fails loses this
        // preparation only, and the installed loop stays.
        try
        {
            std::shared_ptr<LoopPlay> play;
            if (! tracker->outdated(generation))
                play = prepareLoopJob(*source, rate, ratio, [&] { return tracker->outdated(generation); });

            if (play != nullptr && ! tracker->outdated(generation))
            {
                std::shared_ptr<const LoopPlay> result = std::move(play);
                juce::MessageManager::callAsync([weak, result, generation]() {
                    auto* processor = weak.get();
                    if (processor == nullptr)
                        return;
                    const std::lock_guard<std::mutex> lock(processor->auditionMutex);
                    if (generation != processor->loopGeneration)
                        return;
                    processor->installPreparedLoop(result);
                });
            }
        }
        catch (...)
        {
        }
        // What this job still holds goes before the processor may finish.
        source.reset();
        tracker->jobEnded();
    });

    if (! launched)
        tracker->jobEnded();
}

void QuillmereProcessor::installPreparedLoop(std::shared_ptr<const LoopPlay> play)
{
    loopLock.enter();
    loopPlay.swap(play);
    loopLock.exit();
    // The previous loop goes here, outside the lock, unless a block holds it.
}

void QuillmereProcessor::stopLoopJobs()
{
    std::shared_ptr<LoopJobTracker> tracker;
    {
        const std::lock_guard<std::mutex> lock(auditionMutex);
        tracker = loopJobs;
    }
    if (tracker != nullptr)
        tracker->cancelAndWait();
}
