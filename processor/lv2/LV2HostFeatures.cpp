/*
 * Builds the feature list handed to JUCE's LV2 instantiate from the host's. The constructor scans
 * the host's options once, reading the maximum and nominal block lengths whatever their numeric
 * atom type and width. It settles on one length and writes a new options array: that length as a
 * four-byte atom:Int maximum, then every other host option. The host's features follow, with its
 * options and bounded block length features swapped for this object's own. The options array and
 * the feature list point into this object's members, so they stay valid only while the object
 * lives.
 */
#include "processor/lv2/LV2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The URIDs of the four atom number types, mapped once for each construction.
struct NumberTypes
{
    explicit NumberTypes (const LV2_URID_Map& map)
        : intType (map.map (map.handle, LV2_ATOM__Int)),
          longType (map.map (map.handle, LV2_ATOM__Long)),
          floatType (map.map (map.handle, LV2_ATOM__Float)),
          doubleType (map.map (map.handle, LV2_ATOM__Double))
    {
    }

    LV2_URID intType, longType, floatType, doubleType;
};

// The host's pointer need not be aligned for T, so memcpy reads the value byte by byte instead of
// casting the pointer.
template <typename T>
double read (const void* value)
{
    T number;
    std::memcpy (&number, value, sizeof number);
    return static_cast<double> (number);
}

// A numeric option in whichever width the host wrote it; NaN when it is not one.
double numberIn (const LV2_Options_Option& option, const NumberTypes& types)
{
    if (option.value == nullptr)
        return NAN;

    // The size, not the type, picks the width: an atom:Int eight bytes long is read as int64_t.
    // Any size other than 4 or 8 falls through to NaN.
    if (option.type == types.intType || option.type == types.longType)
    {
        if (option.size == sizeof (int32_t))
            return read<int32_t> (option.value);
        if (option.size == sizeof (int64_t))
            return read<int64_t> (option.value);
    }

    if (option.type == types.floatType || option.type == types.doubleType)
    {
        if (option.size == sizeof (float))
            return read<float> (option.value);
        if (option.size == sizeof (double))
            return read<double> (option.value);
    }

    return NAN;
}

// An option list ends with an entry whose key is 0 and whose value is null.
bool isEnd (const LV2_Options_Option& option) { return option.key == 0 && option.value == nullptr; }

// Returns the first options feature, or null when the list is null or has none.
const LV2_Options_Option* hostOptions (const LV2_Feature* const* features)
{
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0)
            return static_cast<const LV2_Options_Option*> ((*feature)->data);
    return nullptr;
}
} // namespace

LV2HostFeatures::LV2HostFeatures (const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map)
{
    const NumberTypes types (map);
    // Looked up here so that the option under this key can be kept out of the copied list and
    // replaced below.
    const LV2_URID maxKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);

    // The maximum where the host gives a usable one, else the nominal length.
    double maximum = NAN, nominal = NAN;
    // Every host option except the maximum, in host order, so that each key appears once in the
    // array JUCE gets.
    std::vector<LV2_Options_Option> others;

    if (const auto* host = hostOptions (hostFeatures))
    {
        for (auto* option = host; ! isEnd (*option); ++option)
        {
            if (option->key == maxKey)
                maximum = numberIn (*option, types);
            else
                others.push_back (*option);

            // Checked apart from the branch above, so the nominal length is read and also stays
            // among the copied options.
            if (option->key == nominalKey)
                nominal = numberIn (*option, types);
        }
    }

    // The first finite length of at least 1 wins. For example, a maximum of 0 with a nominal of
    // 512 gives 512. When both are NaN, the default of 8192 stays.
    for (const double length : { maximum, nominal })
    {
        if (std::isfinite (length) && length >= 1.0)
        {
            // Truncates toward zero and caps at 1 << 20: a maximum of 4,000,000 becomes 1,048,576,
            // and 1024.7 becomes 1024.
            blockLengthValue = static_cast<int32_t> (std::min (length, double (largestBlockLength)));
            break;
        }
    }

    // Points at the member blockLengthValue, so JUCE reads the length settled above, stored as a
    // 32-bit int.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int32_t), types.intType, &blockLengthValue });
    options.insert (options.end(), others.begin(), others.end());
    // The terminator that isEnd recognises.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    // Taken only after the last push_back, so no later reallocation can move the array under this
    // pointer.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    // Drops the host's own options and bounded block length features, so that each of those URIs
    // appears only once, as this object's.
    for (auto feature = hostFeatures; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) != 0
            && std::strcmp ((*feature)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
            features.push_back (*feature);

    // Appended after the host's features; the null pointer ends the list, as LV2 requires.
    features.push_back (&optionsFeature);
    features.push_back (&boundedFeature);
    features.push_back (nullptr);
}
