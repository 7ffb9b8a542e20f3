/*
 * Reads the settings file into a JUCE PropertySet, but only after a size cap and checkSettingsText
 * have passed its text, and turns values back into the same XML form for the writer. The
 * constructor reads the file once. On any refusal it copies the file aside with the original's
 * permission bits, and the values stay empty. propertyChanged counts every change so the keeper
 * can notice it. dropDamagedState takes out a saved state that checkStateText refuses.
 */
#include "processor/standalone/SettingsFile.h"

#include "processor/StateText.h"
#include "processor/standalone/SettingsText.h"

#include <sys/stat.h>

#include <cstring>

namespace
{
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";
constexpr const char* byteOrderMark = "\xef\xbb\xbf";
} // namespace

const juce::Identifier SettingsFile::stateKey { "filterState" };
const juce::Identifier SettingsFile::windowXKey { "windowX" };
const juce::Identifier SettingsFile::windowYKey { "windowY" };

SettingsFile::SettingsFile (const juce::File& f) : file (f)
{
    reading = read();
    // The verdicts are string literals from different functions, so they are compared by content,
    // not by pointer.
    if (std::strcmp (reading, "ok") == 0 || std::strcmp (reading, "none") == 0)
        return;

    // Kept with the file's own permissions: it may hold what its owner keeps private.
    const auto copy = setAsideCopy();
    struct stat st
    {};
    if (file.copyFileTo (copy) && ::stat (file.getFullPathName().toRawUTF8(), &st) == 0)
        ::chmod (copy.getFullPathName().toRawUTF8(), st.st_mode & 07777);
}

juce::File SettingsFile::defaultFile()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "QUILLMERE";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

juce::File SettingsFile::setAsideCopy() const
{
    return file.getSiblingFile (file.getFileName() + ".refused");
}

const char* SettingsFile::read()
{
    if (! file.existsAsFile())
        return "none";

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return "refused unreadable";
    const auto size = in.getTotalLength();
    // A negative length means the size is unknown; both cases are refused before any buffer is
    // allocated.
    if (size < 0 || (juce::uint64) size > maxSettingsBytes)
        return "refused too large";

    std::string text ((size_t) size, '\0');
    // maxSettingsBytes is 16 MiB, so the size fits the int that read takes; a short read is
    // refused.
    if (in.read (text.data(), (int) size) != (int) size)
        return "refused unreadable";
    if (text.rfind (byteOrderMark, 0) == 0)
        text.erase (0, std::strlen (byteOrderMark));
    // A file holding only whitespace counts as none, not as a refusal.
    if (text.find_first_not_of (" \t\r\n") == std::string::npos)
        return "none";

    if (const auto verdict = checkSettingsText (text); std::strcmp (verdict, "ok") != 0)
        return verdict;

    // As JUCE's PropertiesFile reads its XML form.
    const auto doc = juce::parseXMLIfTagMatches (juce::String::fromUTF8 (text.data(), (int) text.size()), fileTag);
    if (doc == nullptr)
        return "refused not a settings file";
    juce::StringPairArray values;
    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        // A child element means the value was stored as markup, as textOf writes it; it is turned
        // back into single-line text.
        auto* element = e->getFirstChildElement();
        const auto value = element != nullptr
                               ? element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : e->getStringAttribute (valueAttribute);
        // A value that reads as markup is parsed again where it is used (the
        // audio setup, the writer): an attribute may spell any depth in entities.
        if (value.trimStart().startsWithChar ('<'))
            if (const auto verdict = checkSettingsText (value.toStdString()); std::strcmp (verdict, "ok") != 0)
                return verdict;
        // Values are gathered locally and added only after every one has passed, so a refusal part
        // way through leaves the set empty.
        values.set (name, value);
    }
    getAllProperties().addArray (values);
    return "ok";
}

void SettingsFile::propertyChanged()
{
    juce::PropertySet::propertyChanged();
    ++changeCount;
}

std::string SettingsFile::textOf (const juce::StringPairArray& values)
{
    // As PropertiesFile::saveAsXml writes it: a value that reads as XML is
    // kept as an element (the audio setup), every other one as an attribute.
    juce::XmlElement doc (fileTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);
        // A value that parses as XML, such as "<A/>", becomes a child element; one like "42"
        // becomes val="42".
        if (auto element = juce::parseXML (values.getAllValues()[i]))
            e->addChildElement (element.release());
        else
            e->setAttribute (valueAttribute, values.getAllValues()[i]);
    }
    return doc.toString().toStdString();
}

const char* SettingsFile::dropDamagedState()
{
    if (! containsKey (stateKey))
        return "none";

    const auto verdict = checkStateText (getValue (stateKey).toStdString());
    // The value is removed only on a refusal; the verdict is returned either way.
    if (std::strcmp (verdict, "ok") != 0)
        removeValue (stateKey);
    return verdict;
}
