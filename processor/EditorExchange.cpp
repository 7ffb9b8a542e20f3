/*
 * The message-thread side of the exchange between processor and page. Page values are queued for
 * the audio thread, page edits are sent to the host, and host changes are flagged back to the
 * page. uiKnownValue holds what the page last knew. parameterChanged compares host values against
 * it to suppress the page's own echoes, and takeHostChange updates it when a change is handed
 * over. UI state text, scope copies and meter reads are also served here.
 */
#include "processor/QuillmereProcessor.h"

#include <cmath>

namespace
{
// A host value this close to what the page knows is the page's own coming back.
constexpr float echoTolerance = 1.0e-4f;
}

void QuillmereProcessor::pushUiValues (const ParamValueSet& set)
{
    // This side uses a blocking enter, while takePendingUiValues only tries the lock. Sets pushed
    // before the audio thread takes them are merged slot by slot.
    uiValuesLock.enter();
    for (int i = 0; i < parameterCount; ++i)
    {
        // A value that is not a number is dropped; the slot keeps what was pending.
        if (set.isSet[i] && std::isfinite (set.values[i]))
        {
            pendingUiValues.values[i] = set.values[i];
            pendingUiValues.isSet[i] = true;
        }
    }
    uiValuesPending.store (1);
    uiValuesLock.exit();
}

void QuillmereProcessor::setParameterFromUi (int index, float value)
{
    if (index < 0 || index >= parameterCount || parameters[index] == nullptr || ! std::isfinite (value))
        return;
    value = juce::jlimit (0.0f, 1.0f, value);

    uiKnownValue[index].store (value);
    auto* p = parameters[index];
    // Only an equal value is left out: the last steps of a preset's glide are
    // finer than the echo tolerance, and the host ends on the page's value.
    if (p->getValue() == value)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (value);
    p->endChangeGesture();
}

void QuillmereProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! std::isfinite (newValue))
        return;
    for (int i = 0; i < parameterCount; ++i)
    {
        if (parameterIdStrings[i] != parameterID)
            continue;
        hostValue[i].store (newValue);
        // With the page at 0.5, a host report of 0.50004 counts as an echo. An echo never clears a
        // flag that is already raised.
        const bool echoOfPage = std::abs (newValue - uiKnownValue[i].load()) < echoTolerance;
        if (! (echoOfPage && hostChanged[i].load() == 0))
            hostChanged[i].store (1);
        return;
    }
}

bool QuillmereProcessor::takeHostChange (int index, float& value)
{
    if (index < 0 || index >= parameterCount)
        return false;
    // The flag is read and cleared in one step, so a change raised between the two cannot be lost.
    if (hostChanged[index].exchange (0) == 0)
        return false;
    value = hostValue[index].load();
    uiKnownValue[index].store (value);
    return true;
}

void QuillmereProcessor::markAllParametersChanged()
{
    for (int i = 0; i < parameterCount; ++i)
    {
        if (parameters[i] == nullptr)
            continue;
        // Every parameter is flagged, so the page receives all current values at its next poll.
        hostValue[i].store (parameters[i]->getValue());
        hostChanged[i].store (1);
    }
}

int QuillmereProcessor::findHostParameterIndex (const juce::String& id) const
{
    const int index = findParameterIndex (id.toRawUTF8());
    return index >= 0 && index < parameterCount ? index : -1;
}

void QuillmereProcessor::setPageBypass (bool on)
{
    pageBypass.exchange (on ? 1 : 0);
}

bool QuillmereProcessor::setUiState (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxUiStateBytes))
        return false;
    const juce::ScopedLock lock (uiStateLock);
    uiState = text;
    return true;
}

juce::String QuillmereProcessor::getUiState() const
{
    const juce::ScopedLock lock (uiStateLock);
    return uiState;
}

void QuillmereProcessor::copyScope (std::vector<float>& left, std::vector<float>& right) const
{
    left.resize (scopeCopySize);
    right.resize (scopeCopySize);
    const int w = scopeWritePos.load();
    // With scopeSize 4096, w = 100 and 1024 samples copied, reading starts at 3172 and wraps.
    int start = w - scopeCopySize;
    if (start < 0)
        start += scopeSize;
    for (int k = 0; k < scopeCopySize; ++k)
    {
        const size_t at = static_cast<size_t> ((start + k) % scopeSize);
        left[(size_t) k] = scopeLeft[at].load (std::memory_order_relaxed);
        right[(size_t) k] = scopeRight[at].load (std::memory_order_relaxed);
    }
}

MeterSnapshot QuillmereProcessor::readMeters (bool& fresh)
{
    // Each read restarts the one-second window that keeps hit detection on in followMeterReader.
    meterReads.fetch_add (1, std::memory_order_relaxed);
    meterLock.enter();
    // fresh is true only for the first read after each publish.
    fresh = metersFresh;
    metersFresh = false;
    const MeterSnapshot copy = publishedMeters;
    meterLock.exit();
    return copy;
}
