#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// The standalone program's settings file, ~/.config/QUILLMERE.settings, with
// the keys JUCE's standalone window reads and writes ("audioSetup",
// "shouldMuteInput", "filterState", "lastStateFile", "windowX", "windowY").
// JUCE never writes it: the program writes its values through a
// SettingsWriter. Message thread only.
class SettingsFile : public juce::PropertiesFile
{
public:
    explicit SettingsFile (const juce::File& file = defaultFile());

    static juce::File defaultFile();

    // The text of a file holding these values: the form JUCE's PropertiesFile
    // writes and reads. Any thread.
    static std::string textOf (const juce::StringPairArray& values);

    // Counts every change of a value, for the debounce.
    int changes() const { return changeCount; }

    // A saved state whose text form is damaged is taken out before JUCE's
    // own decoder reads it (StateText.h). Returns "ok", "none" when there is
    // no saved state, or the refusal.
    const char* dropDamagedState();

    static const juce::Identifier stateKey, windowXKey, windowYKey;

private:
    void propertyChanged() override;
    int changeCount = 0;
};
