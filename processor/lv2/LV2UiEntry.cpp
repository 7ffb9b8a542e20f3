// The LV2 UI descriptor the host loads: JUCE's editor UI, which reaches the
// plug-in through instance access, plus what JUCE's leaves out: writing the
// plug-in's own parameter changes (the page, a restored state) to the host's
// control ports, each inside a touch, as the processor reports each change
// inside a gesture of its own.
// The build renames JUCE's entry point for this target, so that this one is
// the module's lv2ui_descriptor.
#undef lv2ui_descriptor

#include "processor/lv2/LV2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <vector>

// The renamed JUCE UI entry point; index 0 is its one UI.
extern "C" const LV2UI_Descriptor* quillmereJuceLv2UiDescriptor (uint32_t index);

namespace
{
const LV2UI_Descriptor& juceDescriptor()
{
    static const LV2UI_Descriptor* const descriptor = quillmereJuceLv2UiDescriptor (0);
    return *descriptor;
}

template <typename Interface>
const Interface* juceInterface (const char* uri)
{
    return static_cast<const Interface*> (juceDescriptor().extension_data (uri));
}

// The UI the host holds: JUCE's UI handle, the plug-in instance found through instance access, and
// the host's write and touch callbacks for writing reports.
struct LV2UiInstance
{
    LV2UI_Handle wrapped = nullptr;
    LV2Instance* plugin = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    // Null when the host offers no touch feature; writes then go out without a gesture.
    const LV2UI_Touch* touch = nullptr;
};

LV2UiInstance& ui (LV2UI_Handle handle) { return *static_cast<LV2UiInstance*> (handle); }

// Returns the first feature with this URI, or null, also for a null list.
const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return *feature;
    return nullptr;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                          LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    const auto* access = findFeature (features, LV2_INSTANCE_ACCESS_URI);
    auto* plugin = access != nullptr ? static_cast<LV2Instance*> (access->data) : nullptr;
    // Instance access must point at an LV2Instance that this module made; the tag rejects anything
    // else, and no UI is made.
    if (plugin == nullptr || plugin->tag != LV2Instance::ourTag)
        return nullptr;

    // JUCE's UI gets JUCE's instance; everything else as the host gave it.
    const LV2_Feature wrappedAccess { LV2_INSTANCE_ACCESS_URI, plugin->wrapped };
    // Same order and entries as the host's list, with only the instance-access feature replaced.
    std::vector<const LV2_Feature*> forwarded;
    for (auto feature = features; *feature != nullptr; ++feature)
        forwarded.push_back (*feature == access ? &wrappedAccess : *feature);
    forwarded.push_back (nullptr);

    // wrappedAccess and forwarded live only until this function returns.
    LV2UI_Handle wrapped =
        juceDescriptor().instantiate (&juceDescriptor(), pluginUri, bundlePath, write, controller, widget, forwarded.data());
    if (wrapped == nullptr)
        return nullptr;
    // Clears reports taken before this UI existed, as the header describes, so the new UI writes
    // only later changes.
    plugin->parameters.dropReports();
    // Looked up in the host's own list, not the forwarded one.
    const auto* touch = findFeature (features, LV2_UI__touch);
    return new LV2UiInstance { wrapped, plugin, write, controller,
                               touch != nullptr ? static_cast<const LV2UI_Touch*> (touch->data) : nullptr };
}

void cleanup (LV2UI_Handle handle)
{
    auto* self = static_cast<LV2UiInstance*> (handle);
    juceDescriptor().cleanup (self->wrapped);
    delete self;
}

// Port notifications go to JUCE's UI unchanged.
void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    juceDescriptor().port_event (ui (handle).wrapped, port, size, format, buffer);
}

// Called on each idle, so each parameter's newest report reaches the host within one idle tick;
// older reports in between are overwritten and never written.
void writeReportsToHost (LV2UiInstance& self)
{
    for (int i = 0; i < parameterCount; ++i)
    {
        float value = 0.0f;
        if (! self.plugin->parameters.takeReport (i, value))
            continue;
        // Registered before the write, so that the port returning with this value is recognised as
        // its echo on the audio thread.
        self.plugin->parameters.expectEcho (i, value, lv2MillisecondsNow());
        const uint32_t port = LV2ParameterPorts::firstControlPort + static_cast<uint32_t> (i);
        // Press and release around the write make it one gesture for hosts that record automation.
        if (self.touch != nullptr)
            self.touch->touch (self.touch->handle, port, true);
        // Format 0 writes a plain float to a control port.
        self.write (self.controller, port, sizeof (float), 0, &value);
        if (self.touch != nullptr)
            self.touch->touch (self.touch->handle, port, false);
    }
}

int idle (LV2UI_Handle handle)
{
    auto& self = ui (handle);
    static const auto* const wrappedIdle = juceInterface<LV2UI_Idle_Interface> (LV2_UI__idleInterface);
    // JUCE's own idle runs first; a non-zero result means the UI was closed and is passed back to
    // the host after the reports are written.
    const int closed = wrappedIdle != nullptr ? wrappedIdle->idle (self.wrapped) : 0;
    writeReportsToHost (self);
    return closed;
}

int resize (LV2UI_Feature_Handle handle, int width, int height)
{
    static const auto* const wrappedResize = juceInterface<LV2UI_Resize> (LV2_UI__resize);
    // Reached only through resizeInterface, which extensionData offers only when JUCE has a resize
    // interface, so the cached pointer is non-null here.
    return wrappedResize->ui_resize (ui (handle).wrapped, width, height);
}

const LV2_Options_Interface* juceOptions()
{
    static const auto* const options = juceInterface<LV2_Options_Interface> (LV2_OPTIONS__interface);
    return options;
}

// The host calls this with our UI handle; JUCE gets its own.
uint32_t getOptions (LV2_Handle handle, LV2_Options_Option* options)
{
    return juceOptions()->get (ui (handle).wrapped, options);
}

uint32_t setOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    return juceOptions()->set (ui (handle).wrapped, options);
}

// JUCE's interfaces take its own UI instance, which the host does not hold:
// each is passed on with it.
const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    // The handle field stays null: as an extension interface, the host calls ui_resize with the UI
    // instance.
    static const LV2UI_Resize resizeInterface { nullptr, resize };
    static const LV2_Options_Interface optionsInterface { getOptions, setOptions };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    // Offered only when JUCE's own interface exists.
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return juceInterface<LV2UI_Resize> (uri) != nullptr ? &resizeInterface : nullptr;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return juceOptions() != nullptr ? &optionsInterface : nullptr;
    return nullptr;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptor { juceDescriptor().URI, instantiate, cleanup, portEvent, extensionData };
    // One UI per module: every index but 0 gives null.
    return index == 0 ? &descriptor : nullptr;
}
