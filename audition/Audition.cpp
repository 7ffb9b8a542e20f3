#include "audition/Audition.h"

#include "audition/LoopPrepareWorker.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
constexpr double tempoMoveBpm = 0.05;
constexpr double rateMoveHz = 1.0;

// A number for the status line: at most two decimals, no trailing zeros.
juce::String shortNumber (double value)
{
    auto text = juce::String (value, 2);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}
} // namespace

double Audition::stretchRatioFor (double hostTempo, double loopTempo)
{
    if (loopTempo > 0.0 && hostTempo > 0.0 && std::abs (hostTempo - loopTempo) >= tempoMoveBpm)
        return hostTempo / loopTempo;
    return 1.0;
}

Audition::Audition() = default;

Audition::~Audition()
{
    masterReference.clear();
    std::unique_ptr<LoopPrepareWorker> worker;
    {
        const std::lock_guard<std::mutex> lock (auditionMutex);
        worker = std::move (loopWorker);
    }
    // Cancels the running job and waits for its thread.
    worker.reset();
}

void Audition::setLoopSource (juce::AudioBuffer<float>&& audio, double sampleRate, const juce::String& name,
                              double bpm, Host host)
{
    juce::AudioBuffer<float> taken (std::move (audio));
    audio.setSize (0, 0);

    const std::lock_guard<std::mutex> lock (auditionMutex);

    // A rate outside what any WAV player meets would size the resampled loop
    // by an absurd factor: such a source is refused and the current one stays.
    if (! (sampleRate >= minLoopSourceRate && sampleRate <= maxLoopSourceRate))
    {
        tellLoop (name, "refused sample rate outside 8 to 384 kHz", false);
        return;
    }
    // 0 is the page's word for an unknown tempo; anything else outside the
    // bounds is told, and the loop plays at its own tempo.
    if (std::isfinite (bpm) && bpm != 0.0 && (bpm < minLoopBpm || bpm > maxLoopBpm))
        tellLoop (name, name + " plays at its own tempo: " + shortNumber (bpm) + " BPM is outside 20 to 400 BPM", true);
    if (! std::isfinite (bpm) || bpm < minLoopBpm || bpm > maxLoopBpm)
        bpm = 0.0;

    // Samples that are not finite are silenced by the preparation, off this
    // thread.
    auto source = std::make_shared<LoopSrc>();
    source->audio = std::move (taken);
    source->sampleRate = sampleRate;
    source->bpm = bpm;
    source->name = name;

    loopSrc = std::move (source);
    loopBpm.store (bpm);
    loopRefused = false;
    startLoopPreparation (host);
}

void Audition::scheduleLoopPrepare (Host host)
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    startLoopPreparation (host);
}

void Audition::refreshLoopForHost (Host host)
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    if (loopSrc == nullptr || ! (loopSrc->bpm > 0.0) || ! (host.bpm > 0.0))
        return;
    if (std::abs (host.bpm - loopScheduledBpm) < tempoMoveBpm
        && std::abs (host.sampleRate - loopScheduledRate) < rateMoveHz)
        return;
    // While the host stays out of reach this asks again on every tick; it
    // costs a division, and the page is told only once.
    startLoopPreparation (host);
}

void Audition::startLoopPreparation (Host hostNow)
{
    std::shared_ptr<const LoopSrc> source = loopSrc;
    if (source == nullptr || source->audio.getNumSamples() == 0 || source->audio.getNumChannels() == 0
        || ! (source->sampleRate > 0.0))
        return;

    const double host = hostNow.bpm;
    const double rate = hostNow.sampleRate;
    const double ratio = stretchRatioFor (host, source->bpm);

    // A ratio this far out starts nothing: the installed loop stays, the page
    // is told once, and nothing counts as prepared at this tempo, so that the
    // host's return into reach prepares the loop.
    if (! (ratio >= minStretchRatio && ratio <= maxStretchRatio))
    {
        if (! loopRefused)
            tellLoop (source->name,
                      source->name + " waits for a host tempo it can follow: " + shortNumber (host)
                          + " BPM is more than 16 times " + (ratio > 1.0 ? "faster" : "slower") + " than its "
                          + shortNumber (source->bpm) + " BPM",
                      true);
        loopRefused = true;
        return;
    }

    loopRefused = false;
    loopScheduledBpm = host;
    loopScheduledRate = rate;
    const int generation = ++loopGeneration;
    if (loopWorker == nullptr)
        loopWorker = std::make_unique<LoopPrepareWorker>();

    juce::WeakReference<Audition> weak (this);
    // A request still waiting is replaced by this one, and a running one stops
    // at its next check: only the newest preparation runs to its end.
    loopWorker->submit ([weak, source, rate, ratio, generation] (const std::function<bool()>& cancelled) {
        double tooLong = 0.0;
        std::shared_ptr<const LoopPlay> play = prepareLoopJob (*source, rate, ratio, cancelled, &tooLong);
        if (cancelled() || (play == nullptr && tooLong == 0.0))
            return;
        juce::MessageManager::callAsync ([weak, play, generation, tooLong, name = source->name, rate, ratio]() {
            auto* audition = weak.get();
            if (audition == nullptr)
                return;
            const std::lock_guard<std::mutex> lock (audition->auditionMutex);
            if (generation != audition->loopGeneration)
                return;
            if (play != nullptr)
                audition->installLoopPlay (play);
            else
                audition->tellLoop (name,
                                    name + " is too long to play at " + shortNumber (rate) + " Hz"
                                        + (ratio != 1.0 ? " and this tempo: " : ": ") + juce::String ((juce::int64) tooLong)
                                        + " samples once prepared, at most " + juce::String (maxLoopSamples),
                                    true);
        });
    });
}

void Audition::installLoopPlay (std::shared_ptr<const LoopPlay> play)
{
    loopLock.enter();
    loopPlay.swap (play);
    loopLock.exit();

    // `play` is now the replaced loop: freed here unless a block holds it,
    // else by the retired loops' own thread, never by the audio thread.
    retiredLoops.retire (std::move (play));
}

void Audition::tellLoop (const juce::String& name, const juce::String& reason, bool loaded)
{
    loopNotice = { name, reason, loaded };
    loopNoticePending = true;
}

bool Audition::takeLoopNotice (LoopNotice& notice)
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    if (! loopNoticePending)
        return false;
    loopNoticePending = false;
    notice = loopNotice;
    return true;
}

std::shared_ptr<const Audition::LoopSrc> Audition::source() const
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    return loopSrc;
}

int Audition::generation() const
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    return loopGeneration;
}

bool Audition::preparing() const
{
    const std::lock_guard<std::mutex> lock (auditionMutex);
    return loopWorker != nullptr && loopWorker->busy();
}

std::shared_ptr<const Audition::LoopPlay> Audition::takeLoopForBlock()
{
    std::shared_ptr<const LoopPlay> loop;
    if (loopPlaying.load() != 0 && loopLock.tryEnter())
    {
        loop = loopPlay;
        loopLock.exit();
    }
    if (loop != nullptr && (loop->audio.getNumSamples() == 0 || loop->audio.getNumChannels() < 2))
        loop.reset(); // never the last reference: the installed loop still holds it
    return loop;
}

void Audition::readLoop (const LoopPlay& loop, float* left, float* right, int count)
{
    const int length = loop.audio.getNumSamples();
    jassert (length > 0 && loop.audio.getNumChannels() >= 2);
    const float* loopL = loop.audio.getReadPointer (0);
    const float* loopR = loop.audio.getReadPointer (1);
    const float gain = loop.gain;
    int p = static_cast<int> (loopReadPos);
    if (p < 0 || p >= length)
        p = 0;
    for (int k = 0; k < count; ++k)
    {
        left[k] = loopL[p] * gain;
        right[k] = loopR[p] * gain;
        if (++p >= length)
            p = 0;
    }
    loopReadPos = p;
}
