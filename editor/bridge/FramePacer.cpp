/*
 * Decides for each frame whether it reaches the page by modelling the level the page shows and
 * remembering the last transport state sent. shouldSend updates that model only when it returns
 * true.
 */
#include "FramePacer.h"

#include <cmath>

bool FramePacer::sameTransport (const FrameSummary& f) const
{
    return f.sampleRate == shown.sampleRate && f.hostBpm == shown.hostBpm && f.hostPlaying == shown.hostPlaying
           && f.loopPlaying == shown.loopPlaying && f.hostAudio == shown.hostAudio && f.bypassed == shown.bypassed
           && f.latency == shown.latency && f.midiInput == shown.midiInput && f.roomWidth == shown.roomWidth
           && f.roomHeight == shown.roomHeight && f.noAudioOutput == shown.noAudioOutput;
}

bool FramePacer::shouldSend (const FrameSummary& frame, double nowMs)
{
    // What the page's levels become if it gets this frame.
    const double level = frame.fresh ? (std::isfinite (frame.level) ? frame.level : 0.0) : shownLevel * pageDecay;

    const bool moving = frame.loopPlaying || frame.hostAudio || frame.hits > 0 || frame.glitches > 0 || frame.dropout
                        || level > quietLevel || shownLevel > quietLevel;
    const bool news = ! sentOnce || frame.news || ! sameTransport (frame);
    // A clock that went back (or a first frame) counts as a long wait.
    const bool due = ! (nowMs - lastSentMs < restingGapMs && nowMs >= lastSentMs);

    if (! (moving || news || due))
        return false;

    sentOnce = true;
    lastSentMs = nowMs;
    shownLevel = level;
    shown = frame;
    return true;
}
