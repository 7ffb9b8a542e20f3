#include "processor/standalone/SettingsFile.h"

#include "processor/StateText.h"

#include <cstring>

namespace
{
juce::PropertiesFile::Options optionsWithoutSaving()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "QUILLMERE";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

const juce::Identifier SettingsFile::stateKey { "filterState" };
const juce::Identifier SettingsFile::windowXKey { "windowX" };
const juce::Identifier SettingsFile::windowYKey { "windowY" };

SettingsFile::SettingsFile (const juce::File& file) : juce::PropertiesFile (file, optionsWithoutSaving()) {}

juce::File SettingsFile::defaultFile()
{
    return optionsWithoutSaving().getDefaultFile();
}

void SettingsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();
    ++changeCount;
}

std::string SettingsFile::textOf (const juce::StringPairArray& values)
{
    // As PropertiesFile::saveAsXml writes it: a value that reads as XML is
    // kept as an element (the audio setup), every other one as an attribute.
    juce::XmlElement doc ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);
        if (auto element = juce::parseXML (values.getAllValues()[i]))
            e->addChildElement (element.release());
        else
            e->setAttribute ("val", values.getAllValues()[i]);
    }
    return doc.toString().toStdString();
}

const char* SettingsFile::dropDamagedState()
{
    if (! containsKey (stateKey))
        return "none";

    const auto verdict = checkStateText (getValue (stateKey).toStdString());
    if (std::strcmp (verdict, "ok") != 0)
        removeValue (stateKey);
    return verdict;
}
