/*
 * Saves and restores the processor's state as one ValueTree. The root holds a version, the page's
 * state text and the page bypass flag, and has the parameter tree as a child. Restoring first
 * checks the raw bytes with checkStateBlock before JUCE parses them. It then sanitises a copy of
 * the stored parameters before the tree state takes them. Finally it flags every parameter as
 * changed and bumps uiStateVersion so the editor picks up the new state.
 */
#include "processor/QuillmereProcessor.h"

#include "processor/ParameterLayout.h"
#include "processor/StateBlockCheck.h"

#include <cmath>

namespace
{
const juce::Identifier rootType { "Quillmere" };
const juce::Identifier versionKey { "version" };
const juce::Identifier uiStateKey { "uiState" };
const juce::Identifier pageBypassKey { "pageBypass" };
const juce::Identifier paramsType { "QuillmereParams" };
} // namespace

void QuillmereProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (rootType);
    root.setProperty (versionKey, 1, nullptr);
    root.setProperty (uiStateKey, getUiState(), nullptr);
    root.setProperty (pageBypassKey, pageBypass.load() != 0, nullptr);
    root.appendChild (apvts.copyState(), nullptr);

    juce::MemoryOutputStream stream (destData, false);
    root.writeToStream (stream);
    stream.flush();
    // The stream is still alive here, so the block is trimmed by hand to exactly the bytes
    // written.
    destData.setSize (stream.getDataSize());
}

// A stored value that is not a finite number is replaced by the parameter's
// current value, so that parameter keeps it; the others are clamped to 0..1.
bool QuillmereProcessor::sanitiseParameterState (juce::ValueTree& params) const
{
    static const juce::Identifier idKey { "id" };
    static const juce::Identifier valueKey { "value" };
    bool changed = false;
    // Walks the children backwards so that removing one does not shift the indices still to be
    // visited.
    for (int k = params.getNumChildren(); --k >= 0;)
    {
        auto child = params.getChild (k);
        const juce::var value = child.getProperty (valueKey);
        const bool numeric = value.isDouble() || value.isInt() || value.isInt64() || value.isBool();
        const double x = numeric ? static_cast<double> (value) : 0.0;
        if (! numeric || ! std::isfinite (x))
        {
            auto* parameter = apvts.getParameter (child.getProperty (idKey).toString());
            if (parameter == nullptr)
                params.removeChild (k, nullptr);
            else
                child.setProperty (valueKey, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
            changed = true;
        }
        else if (x < 0.0 || x > 1.0)
        {
            child.setProperty (valueKey, juce::jlimit (0.0, 1.0, x), nullptr);
            changed = true;
        }
    }
    return changed;
}

void QuillmereProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // JUCE trusts the counts inside a tree stream; look before it parses.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const juce::String verdict = checkStateBlock (data, static_cast<size_t> (sizeInBytes), rootType.toString().toRawUTF8());
    if (verdict != "ok")
        return;

    const juce::ValueTree root = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    if (! root.isValid() || root.getType() != rootType)
        return;

    // Only text is taken as the page's state; an oversized text counts as missing.
    const juce::var text = root.getProperty (uiStateKey);
    if (! text.isString() || ! setUiState (text.toString()))
        setUiState ({});

    const juce::ValueTree stored = root.getChildWithName (paramsType);
    if (stored.isValid())
    {
        // Sanitising works on a copy, so the tree read from the block is left as it was.
        juce::ValueTree params = stored.createCopy();
        sanitiseParameterState (params);
        apvts.replaceState (params);
    }

    // An absent pageBypass property reads as false.
    pageBypass.store (static_cast<bool> (root.getProperty (pageBypassKey, false)) ? 1 : 0);
    markAllParametersChanged();
    ++uiStateVersion;
}
