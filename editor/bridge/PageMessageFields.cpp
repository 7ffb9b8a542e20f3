/*
 * Reads single keys from a page message. Each reader falls back to its default when the message is
 * not an object or the key is absent, and readNumber also falls back when the value is not finite.
 */
#include "PageMessageFields.h"

#include <cmath>

const juce::var* findKey (const juce::var& message, const juce::Identifier& key)
{
    if (auto* object = message.getDynamicObject())
        return object->getProperties().getVarPointer (key);
    return nullptr;
}

bool toFiniteDouble (const juce::var& value, double& result)
{
    // A string is parsed as text, so "0.5" reads as 0.5, while other values convert the way var
    // does, for example true as 1.
    const double d = value.isString() ? value.toString().getDoubleValue() : (double) value;
    if (! std::isfinite (d))
        return false;
    result = d;
    return true;
}

juce::String readText (const juce::var& message, const juce::Identifier& key, const juce::String& fallback)
{
    if (auto* value = findKey (message, key))
        return value->toString();
    return fallback;
}

double readNumber (const juce::var& message, const juce::Identifier& key, double fallback)
{
    double d = fallback;
    if (auto* value = findKey (message, key))
        if (toFiniteDouble (*value, d))
            return d;
    return fallback;
}

bool readBool (const juce::var& message, const juce::Identifier& key, bool fallback)
{
    if (auto* value = findKey (message, key))
        return (bool) *value;
    return fallback;
}
