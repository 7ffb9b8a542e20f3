#include "processor/standalone/SettingsKeeper.h"

#include "processor/standalone/SettingsFile.h"
#include "processor/standalone/SettingsWriter.h"
#include "processor/standalone/StandaloneWindow.h"

SettingsKeeper::SettingsKeeper (SettingsFile& s, SettingsWriter& w) : settings (s), writer (w)
{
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
        // Encoded only when the block changed: most ticks change nothing.
        juce::MemoryBlock state;
        holder.processor->getStateInformation (state);
        if (state != lastState)
        {
            settings.setValue (SettingsFile::stateKey, state.toBase64Encoding());
            lastState = std::move (state);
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
    if (settings.changes() != changesSeen)
    {
        changesSeen = settings.changes();
        debounce.changed (nowMs);
    }
    if (debounce.due (nowMs))
        writer.post (settings.text());
}

void SettingsKeeper::timerCallback()
{
    tick (juce::Time::getMillisecondCounter());
}
