// The LV2 plug-in descriptor the host loads: JUCE's, with the parameters as
// control ports (LV2ParameterPorts). The build renames JUCE's entry point for
// this target, so that this one is the module's lv2_descriptor.
#undef lv2_descriptor

#include "processor/ParameterLayout.h"
#include "processor/StateText.h"
#include "processor/lv2/HostEnvironment.h"
#include "processor/lv2/LV2HostFeatures.h"
#include "processor/lv2/LV2Instance.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <string_view>

// The renamed JUCE entry point; index 0 is JUCE's one plug-in.
extern "C" const LV2_Descriptor* quillmereJuceLv2Descriptor (uint32_t index);

namespace
{
// JUCE's build step that writes the bundle's Turtle asks for this.
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

const LV2_Descriptor& juceDescriptor()
{
    // Fetched once, on the first call, and cached for the life of the module.
    static const LV2_Descriptor* const descriptor = quillmereJuceLv2Descriptor (0);
    return *descriptor;
}

// Valid only for handles that this file's instantiate returned.
LV2Instance& instance (LV2_Handle handle) { return *static_cast<LV2Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);
    // Without the URID map, neither the property URIDs nor the state key can be made, so no
    // instance is created.
    if (map == nullptr)
        return nullptr;

    // Runs before any UI is built, since hosts call instantiate first.
    forgetEmptySuilModuleDir();
    // Substitutes a usable block length and the features JUCE requires, so that JUCE's instantiate
    // does not fail on hosts that omit or mis-size them.
    const LV2HostFeatures forJuce (features, *map);
    LV2_Handle wrapped = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, forJuce.forJuce());
    // When JUCE refuses, nothing of ours has been allocated yet.
    if (wrapped == nullptr)
        return nullptr;
    // The normalised defaults, which applies compares each port's first value against.
    std::array<float, parameterCount> defaults {};
    for (int i = 0; i < parameterCount; ++i)
        defaults[static_cast<size_t> (i)] = getDefaultNormalisedValue (i);
    // The property "<plugin URI>:StateString", which restoreState checks before JUCE decodes it.
    const auto stateKey = map->map (map->handle, (std::string (juceDescriptor().URI) + ":StateString").c_str());
    // The event capacity is the constructor's default, 65536 bytes.
    return new LV2Instance { LV2Instance::ourTag, wrapped, LV2ParameterPorts (*map, juceDescriptor().URI, defaults), stateKey };
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = instance (handle);
    // Control ports and the event input stay with the parameter ports; the event output goes to
    // both.
    if (! self.parameters.connect (port, data))
        juceDescriptor().connect_port (self.wrapped, port, data);
}

void activate (LV2_Handle handle) { juceDescriptor().activate (instance (handle).wrapped); }
void deactivate (LV2_Handle handle) { juceDescriptor().deactivate (instance (handle).wrapped); }

void run (LV2_Handle handle, uint32_t samples)
{
    auto& self = instance (handle);
    // Either the host's own event input or the merged sequence, so it is reconnected on every run
    // before JUCE reads it.
    auto* events = self.parameters.eventsForPlugin (lv2MillisecondsNow());
    juceDescriptor().connect_port (self.wrapped, LV2ParameterPorts::eventInputPort, const_cast<LV2_Atom_Sequence*> (events));
    juceDescriptor().run (self.wrapped, samples);
    // Runs before the host reads the output, so the host never sees the removed patch:Set events.
    self.parameters.takePluginEvents();
}

void cleanup (LV2_Handle handle)
{
    auto* self = static_cast<LV2Instance*> (handle);
    // JUCE's instance is freed before the wrapper that holds its handle.
    juceDescriptor().cleanup (self->wrapped);
    delete self;
}

const LV2_State_Interface* juceState()
{
    // May be null; extensionData then offers no state interface, so saveState and restoreState
    // never call through a null pointer.
    static const auto* const state =
        static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    return state;
}

// Unwraps the host's handle to JUCE's instance; JUCE writes the state itself.
LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    return juceState()->save (instance (handle).wrapped, store, state, flags, features);
}

// JUCE decodes the state string without a look at its size: a damaged one
// reaches it as a missing property, and the plug-in keeps its state.
struct CheckedRetrieve
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    uint32_t stateKey;
};

// Passes every property through, except a state string that checkStateText does not answer with
// "ok", which is reported as missing.
const void* retrieveChecked (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& checked = *static_cast<const CheckedRetrieve*> (handle);
    const void* value = checked.retrieve (checked.handle, key, size, type, flags);
    // The value is read as exactly *size bytes, with no terminating zero required.
    if (value != nullptr && key == checked.stateKey
        && std::strcmp (checkStateText (std::string_view (static_cast<const char*> (value), *size)), "ok") != 0)
        return nullptr;
    return value;
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    // Lives on the stack for the whole restore call, during which JUCE calls retrieveChecked with
    // it as its handle.
    CheckedRetrieve checked { retrieve, state, instance (handle).stateKey };
    return juceState()->restore (instance (handle).wrapped, retrieveChecked, &checked, flags, features);
}

// Only what is known: JUCE's interfaces take its own instance, which the
// host does not hold.
const void* extensionData (const char* uri)
{
    // Our save and restore, which take the host's handle and pass JUCE's instance on.
    static const LV2_State_Interface state { saveState, restoreState };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return juceState() != nullptr ? &state : nullptr;
    if (std::strcmp (uri, turtleRecallUri) == 0)
        return juceDescriptor().extension_data (uri);
    return nullptr;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };
    // One plug-in per module: every index but 0 gives null.
    return index == 0 ? &descriptor : nullptr;
}
