/*
 * Polls the window every tickMs on the message thread. It copies the plug-in's state bytes, has
 * the holder store the audio setup, and stores the window position into the settings. It folds the
 * settings' change count and its own state-change count into one sum, and a new sum restarts the
 * debounce. When the debounce is due, a snapshot goes to the writer.
 */
#include "processor/standalone/SettingsKeeper.h"

#include "processor/standalone/SettingsFile.h"
#include "processor/standalone/StandaloneWindow.h"

SettingsKeeper::SettingsKeeper (SettingsFile& s, SettingsWriter& w) : settings (s), writer (w)
{
    // Starting from the current count means values loaded at startup do not count as a change.
    changesSeen = settings.changes();
}

SettingsKeeper::~SettingsKeeper()
{
    stopTimer();
}

void SettingsKeeper::keep (StandaloneWindow* w)
{
    window = w;
    if (window != nullptr)
        startTimer (tickMs);
    else
        stopTimer();
}

void SettingsKeeper::takeCurrent()
{
    if (window == nullptr || window->pluginHolder == nullptr)
        return;

    auto& holder = *window->pluginHolder;
    if (holder.processor != nullptr)
    {
        // Kept as bytes: the writer's thread turns them into text.
        juce::MemoryBlock state;
        holder.processor->getStateInformation (state);
        // Comparing bytes means a plug-in whose state has not changed does not keep restarting the
        // rest period.
        if (state != lastState)
        {
            lastState = std::move (state);
            ++stateChanges;
        }
    }
    holder.saveAudioDeviceState();

    // As JUCE's window stores it when it closes.
    if (window->isOnDesktop() && window->isVisible())
    {
        settings.setValue (SettingsFile::windowXKey, window->getX());
        settings.setValue (SettingsFile::windowYKey, window->getY());
    }
}

void SettingsKeeper::tick (uint32_t nowMs)
{
    takeCurrent();
    // Either counter moving gives a new sum; e.g. settings at 5 and state at 2 give 7, and one
    // more state change gives 8, which is stamped as a change.
    if (settings.changes() + stateChanges != changesSeen)
    {
        changesSeen = settings.changes() + stateChanges;
        debounce.changed (nowMs);
    }
    if (debounce.due (nowMs))
        writer.post (snapshot());
}

SettingsWriter::Snapshot SettingsKeeper::snapshot() const
{
    // JUCE's strings are shared, not copied: this costs the count of values.
    return { settings.getAllProperties(), lastState };
}

void SettingsKeeper::timerCallback()
{
    tick (juce::Time::getMillisecondCounter());
}
