#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

// The host's features as JUCE's LV2 client needs them to make an instance.
// JUCE gives up unless the host passes the options feature, the bounded
// block length feature and a maximum block length whose size matches its
// atom type. Hosts differ: Audacity sends the block lengths as atom:Int
// eight bytes long, and a host may send none. Here the block length is read
// from any integer or float width, falls back to the nominal one and then to
// a default, and JUCE is handed the features it asks for with that length.
//
// Made and used inside instantiate, which no host calls on its audio thread.
class LV2HostFeatures
{
public:
    // For a host that gives no usable block length. JUCE and the processor
    // take longer blocks too, only not without allocating.
    static constexpr int32_t fallbackBlockLength = 8192;
    // A larger maximum only sizes buffers that no block fills.
    static constexpr int32_t largestBlockLength = 1 << 20;

    LV2HostFeatures (const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map);

    LV2HostFeatures (const LV2HostFeatures&) = delete;
    LV2HostFeatures& operator= (const LV2HostFeatures&) = delete;

    // Null-terminated, valid while this object lives.
    const LV2_Feature* const* forJuce() const { return features.data(); }

    int32_t blockLength() const { return blockLengthValue; }

private:
    std::vector<LV2_Options_Option> options;
    std::vector<const LV2_Feature*> features;
    int32_t blockLengthValue = fallbackBlockLength;
    LV2_Feature optionsFeature {};
    LV2_Feature boundedFeature {};
};
