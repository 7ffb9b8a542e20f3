#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// The standalone program's settings file, ~/.config/QUILLMERE.settings, with
// the keys JUCE's standalone window reads and writes ("audioSetup",
// "shouldMuteInput", "filterState", "lastStateFile", "windowX", "windowY"),
// in the XML form of JUCE's PropertiesFile. The file is read here, once its
// text has passed checkSettingsText (JUCE's PropertiesFile would parse any
// text as it opens); a file that fails is left as it is, a copy of it is
// kept beside it, and the values start empty. Nothing here writes the file:
// the program writes its values through a SettingsWriter. Message thread
// only.
class SettingsFile : public juce::PropertySet
{
public:
    explicit SettingsFile (const juce::File& file = defaultFile());

    static juce::File defaultFile();
    const juce::File& getFile() const { return file; }

    // "ok" when the file was read, "none" when there was none (or it was
    // blank), otherwise why it was set aside.
    const char* readResult() const { return reading; }

    // Where the copy of a file that was set aside is kept.
    juce::File setAsideCopy() const;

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
    const char* read();
    void propertyChanged() override;

    const juce::File file;
    const char* reading = "none";
    int changeCount = 0;
};
