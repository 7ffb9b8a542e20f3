/*
 * Bridges host control ports and JUCE's patch:Set events in both directions. On each run,
 * eventsForPlugin turns every port value that applies accepts into a patch:Set object and writes
 * it at frame 0 of a private sequence, with the host's events copied after it. The host's buffer
 * is passed through unchanged when no port changed. After the run, takePluginEvents removes JUCE's
 * patch:Set events for known properties from the output and stores their values as pending
 * reports. The UI thread takes those reports and registers echoes. Those atomics are the only
 * state both threads touch.
 */
#include "processor/lv2/LV2ParameterPorts.h"

#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// The Turtle writes defaults to six digits: a first value this close to the
// default is the host's copy of it.
constexpr float defaultTolerance = 1e-5f;
} // namespace

// mergedEvents holds eventCapacity / 8 words, so the forge buffer is 8-byte aligned as atoms need:
// 65536 bytes give 8192 words.
LV2ParameterPorts::LV2ParameterPorts (const LV2_URID_Map& map, const char* pluginUri,
                                      const std::array<float, parameterCount>& defaultValues, uint32_t eventCapacity)
    : defaults (defaultValues),
      mergedEvents (eventCapacity / sizeof (uint64_t))
{
    // Maps each URI through the host's map function; all URIDs are fixed for the object's life.
    auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    urids = { urid (LV2_ATOM__Sequence), urid (LV2_ATOM__Object), urid (LV2_ATOM__Blank), urid (LV2_ATOM__Float),
              urid (LV2_ATOM__URID), urid (LV2_PATCH__Set), urid (LV2_PATCH__property), urid (LV2_PATCH__value) };
    // JUCE names each parameter's property by the plug-in's URI, a colon and the id.
    for (int i = 0; i <= parameterCount; ++i)
        propertyUrids[static_cast<size_t> (i)] =
            urid ((std::string (pluginUri) + ":" + (i < parameterCount ? parameterIds[i] : "bypass")).c_str());
    // The forge init call takes a non-const map pointer; the map is only used to look up URIDs.
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
}

bool LV2ParameterPorts::connect (uint32_t port, void* data)
{
    // The host's event input is kept here and handed on to the wrapped plug-in each run as part of
    // eventsForPlugin's result.
    if (port == eventInputPort)
    {
        hostEvents = static_cast<const LV2_Atom_Sequence*> (data);
        return true;
    }
    if (port == eventOutputPort)
    {
        // Shared: the wrapped plug-in writes it, the reports are taken from it.
        pluginEvents = static_cast<LV2_Atom_Sequence*> (data);
        // False so that the caller also connects the event output to the wrapped plug-in, which
        // writes into the very buffer read here.
        return false;
    }
    // Control ports 9 to 9 + parameterCount - 1 map to parameters 0 onward; any other port belongs
    // to the wrapped plug-in.
    if (port >= firstControlPort && port < firstControlPort + parameterCount)
    {
        ports[port - firstControlPort] = static_cast<const float*> (data);
        return true;
    }
    return false;
}

// Decides whether a port value is news for the plug-in, and records it as the last value seen.
bool LV2ParameterPorts::applies (int parameter, float portValue, int64_t nowMilliseconds)
{
    const auto i = static_cast<size_t> (parameter);
    // NaN or infinity is ignored and leaves lastPortValue as it was, so the next finite value is
    // compared with the last finite one.
    if (! std::isfinite (portValue))
        return false;
    if (! portSeen[i])
    {
        // The plug-in starts at its defaults or at a state the host restored
        // before the first run; only a port the host set elsewhere is news.
        portSeen[i] = true;
        lastPortValue[i] = portValue;
        // With a default of 0.5, a first value of 0.500001 differs by 1e-6, below the tolerance,
        // so nothing is sent; a first value of 0.7 is sent.
        return std::abs (portValue - defaults[i]) >= defaultTolerance;
    }
    // Exact comparison: a port that holds still sends nothing, even when the plug-in's parameter
    // has since moved to another value.
    if (portValue == lastPortValue[i])
        return false;
    lastPortValue[i] = portValue;
    if (isEcho (parameter, portValue, nowMilliseconds))
        return false;
    // The host's value is newer than anything the plug-in reported before it.
    reportPending[i].store (false);
    return true;
}

namespace
{
// Echoes are matched by bit pattern, so 0.0 and -0.0 count as different values.
uint32_t floatBits (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

// Only the low 32 bits of the clock are kept, on both sides.
bool LV2ParameterPorts::isEcho (int parameter, float portValue, int64_t nowMilliseconds) const
{
    const uint32_t bits = floatBits (portValue);
    const auto now = static_cast<uint32_t> (nowMilliseconds);
    for (const auto& slot : echoes[static_cast<size_t> (parameter)])
    {
        const uint64_t echo = slot.load();
        const auto deadline = static_cast<uint32_t> (echo);
        // The signed difference of the 32-bit deadline and now survives wrap-around: a deadline of
        // 0x00000100 against now 0xFFFFFF00 gives 0x200, still pending. At or after the deadline,
        // the difference is 0 or negative, and the slot no longer counts.
        if (static_cast<uint32_t> (echo >> 32) == bits && static_cast<int32_t> (deadline - now) > 0)
            return true;
    }
    return false;
}

// The forge is reset only once a first port changes, so a block with no changes costs no copying.
const LV2_Atom_Sequence* LV2ParameterPorts::eventsForPlugin (int64_t nowMilliseconds)
{
    bool any = false;
    LV2_Atom_Forge_Frame sequence;
    for (int i = 0; i < parameterCount; ++i)
    {
        const float* port = ports[static_cast<size_t> (i)];
        if (port == nullptr || ! applies (i, *port, nowMilliseconds))
            continue;
        if (! any)
        {
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (mergedEvents.data()),
                                       mergedEvents.size() * sizeof (uint64_t));
            // A sequence head with unit 0, so the event times are in audio frames.
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            any = true;
        }
        LV2_Atom_Forge_Frame object;
        // Patch events sit at frame 0, ahead of the host's events, whose times are not earlier, so
        // the merged sequence stays in time order.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.patchSet);
        lv2_atom_forge_key (&forge, urids.patchProperty);
        lv2_atom_forge_urid (&forge, propertyUrids[static_cast<size_t> (i)]);
        lv2_atom_forge_key (&forge, urids.patchValue);
        // Ports carry normalised values; a host value outside 0..1 is clamped, while lastPortValue
        // keeps the unclamped one.
        lv2_atom_forge_float (&forge, std::clamp (*port, 0.0f, 1.0f));
        lv2_atom_forge_pop (&forge, &object);
    }
    // Null when the host connected no event input.
    if (! any)
        return hostEvents;

    // The host's events follow, whole, as far as they fit.
    if (hostEvents != nullptr && hostEvents->atom.type == urids.sequence)
    {
        // Each event is copied as its 8-byte time plus its atom, padded to 8 bytes; the first one
        // that does not fit ends the copy, and the events after it are dropped.
        for (auto* event = lv2_atom_sequence_begin (&hostEvents->body);
             ! lv2_atom_sequence_is_end (&hostEvents->body, hostEvents->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const uint32_t bytes = lv2_atom_pad_size (static_cast<uint32_t> (sizeof (LV2_Atom)) + event->body.size);
            if (forge.offset + sizeof (event->time) + bytes > forge.size)
                break;
            lv2_atom_forge_frame_time (&forge, event->time.frames);
            lv2_atom_forge_write (&forge, &event->body, static_cast<uint32_t> (sizeof (LV2_Atom)) + event->body.size);
        }
    }
    lv2_atom_forge_pop (&forge, &sequence);
    // Valid until the next call rewrites mergedEvents.
    return reinterpret_cast<const LV2_Atom_Sequence*> (mergedEvents.data());
}

// Index 0..parameterCount - 1 for a parameter, parameterCount for "bypass", -1 for any other
// property.
int LV2ParameterPorts::findProperty (LV2_URID property) const
{
    const auto found = std::find (propertyUrids.begin(), propertyUrids.end(), property);
    return found == propertyUrids.end() ? -1 : static_cast<int> (found - propertyUrids.begin());
}

// Returns true for any patch:Set that names one of the known properties, so that it is removed
// from the output. Only a float value for a real parameter is stored.
bool LV2ParameterPorts::takeReport (const LV2_Atom_Event& event)
{
    if (event.body.type != urids.object && event.body.type != urids.blank)
        return false;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event.body);
    if (object->body.otype != urids.patchSet)
        return false;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get (object, urids.patchProperty, &property, urids.patchValue, &value, 0);
    if (property == nullptr || property->type != urids.urid)
        return false;
    const int parameter = findProperty (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
    if (parameter < 0)
        return false;
    // A known property whose value is not a float, or the bypass property, is removed without a
    // report.
    if (parameter < parameterCount && value != nullptr && value->type == urids.floatType)
    {
        const auto i = static_cast<size_t> (parameter);
        reportedValue[i].store (reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        reportPending[i].store (true);
    }
    return true;
}

// Compacts the output in place. With events A (a report), B (another event) and C (a report), B
// moves to the start and the size covers only B.
void LV2ParameterPorts::takePluginEvents()
{
    if (pluginEvents == nullptr || pluginEvents->atom.type != urids.sequence)
        return;
    auto* body = &pluginEvents->body;
    const uint32_t size = pluginEvents->atom.size;
    auto* kept = reinterpret_cast<uint8_t*> (lv2_atom_sequence_begin (body));
    auto* const first = kept;
    for (auto* event = lv2_atom_sequence_begin (body); ! lv2_atom_sequence_is_end (body, size, event);)
    {
        auto* next = lv2_atom_sequence_next (event);
        // The distance to the next event includes the padding, so kept events stay 8-byte aligned
        // after the move.
        const auto bytes = static_cast<size_t> (reinterpret_cast<uint8_t*> (next) - reinterpret_cast<uint8_t*> (event));
        if (! takeReport (*event))
        {
            // The memmove handles overlap, since kept never runs ahead of event.
            if (kept != reinterpret_cast<uint8_t*> (event))
                std::memmove (kept, event, bytes);
            kept += bytes;
        }
        event = next;
    }
    // atom.size counts the sequence body header (unit and pad) as well as the kept events; with
    // none kept, the sequence is empty.
    pluginEvents->atom.size = static_cast<uint32_t> (sizeof (LV2_Atom_Sequence_Body) + static_cast<size_t> (kept - first));
}

void LV2ParameterPorts::dropReports()
{
    for (auto& pending : reportPending)
        pending.store (false);
}

// exchange reads and clears the flag in one step; a report stored after it stays pending for the
// next call, and the value read is the newest one stored.
bool LV2ParameterPorts::takeReport (int parameter, float& value)
{
    const auto i = static_cast<size_t> (parameter);
    if (! reportPending[i].exchange (false))
        return false;
    value = reportedValue[i].load();
    return true;
}

void LV2ParameterPorts::expectEcho (int parameter, float value, int64_t nowMilliseconds)
{
    const auto i = static_cast<size_t> (parameter);
    // For example, now 5000 gives a deadline of 6000; only its low 32 bits are kept.
    const auto deadline = static_cast<uint32_t> (nowMilliseconds + echoMilliseconds);
    // The float's bits fill the high half and the deadline the low half, so isEcho reads both from
    // one atomic load.
    echoes[i][static_cast<size_t> (nextEchoSlot[i])].store ((uint64_t { floatBits (value) } << 32) | deadline);
    // Round robin over 8 slots: a ninth value within one second overwrites the oldest, whose echo
    // then counts as news.
    nextEchoSlot[i] = (nextEchoSlot[i] + 1) % echoSlots;
}
