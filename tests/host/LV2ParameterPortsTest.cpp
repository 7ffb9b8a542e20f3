// The parameters as LV2 control ports: what reaches the wrapped plug-in's
// event input, what is taken from its event output, and which port values are
// the echo of the UI's own writes. Event sequences are built here as the host
// and JUCE's wrapper write them.
#include "processor/lv2/LV2ParameterPorts.h"

#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const pluginUri = "https://vaskmoor.example/plugins/quillmere";

struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) {
                              auto& ids = static_cast<UridMap*> (handle)->ids;
                              return ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1)).first->second;
                          } };
    LV2_URID operator() (const std::string& uri) { return feature.map (feature.handle, uri.c_str()); }
};

std::array<float, parameterCount> defaults()
{
    std::array<float, parameterCount> values {};
    values.fill (0.5f);
    values[param::console] = 1.0f / 3.0f;
    values[param::drive] = 0.15f;
    return values;
}

// A sequence buffer the way hosts hand them over, 8-byte aligned.
struct Sequence
{
    std::vector<uint64_t> storage = std::vector<uint64_t> (512);
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame frame {};

    explicit Sequence (UridMap& map)
    {
        lv2_atom_forge_init (&forge, &map.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (storage.data()), storage.size() * sizeof (uint64_t));
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
    }
    void patchSet (UridMap& map, const std::string& property, float value)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map (property));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    void stateChanged (UridMap& map)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_STATE__StateChanged));
        lv2_atom_forge_pop (&forge, &object);
    }
    void integer (int64_t frames, int32_t value)
    {
        lv2_atom_forge_frame_time (&forge, frames);
        lv2_atom_forge_int (&forge, value);
    }
    LV2_Atom_Sequence* atoms()
    {
        lv2_atom_forge_pop (&forge, &frame);
        return reinterpret_cast<LV2_Atom_Sequence*> (storage.data());
    }
};

// A sequence's events as text, one a line: "set <property> <value>",
// "changed", "int <frames> <value>" or "other".
std::string describe (UridMap& map, const LV2_Atom_Sequence* sequence)
{
    std::string text;
    for (auto* event = lv2_atom_sequence_begin (&sequence->body);
         ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event); event = lv2_atom_sequence_next (event))
    {
        if (event->body.type == map (LV2_ATOM__Int))
        {
            text += "int " + std::to_string (event->time.frames) + " "
                    + std::to_string (reinterpret_cast<const LV2_Atom_Int*> (&event->body)->body) + "\n";
            continue;
        }
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (event->body.type == map (LV2_ATOM__Object) && object->body.otype == map (LV2_STATE__StateChanged))
        {
            text += "changed\n";
            continue;
        }
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
        if (event->body.type != map (LV2_ATOM__Object) || property == nullptr || value == nullptr)
        {
            text += "other\n";
            continue;
        }
        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        std::string name = "?";
        for (const auto& [uri, id] : map.ids)
            if (id == urid)
                name = uri.substr (uri.rfind (':') + 1);
        char number[32];
        std::snprintf (number, sizeof number, "%g", reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        text += "set " + name + " " + number + "\n";
    }
    return text;
}

std::string parameterUri (const char* id) { return std::string (pluginUri) + ":" + id; }

// The ports as a host holds them: each at its default as the Turtle writes it.
struct Host
{
    UridMap map;
    std::array<float, parameterCount> portValues {};
    LV2ParameterPorts ports { map.feature, pluginUri, defaults() };

    Host()
    {
        portValues = defaults();
        portValues[param::console] = 0.333333f;
        for (uint32_t i = 0; i < parameterCount; ++i)
            EXPECT_TRUE (ports.connect (LV2ParameterPorts::firstControlPort + i, &portValues[i]));
    }
    float& port (int parameter) { return portValues[static_cast<size_t> (parameter)]; }
};
} // namespace

TEST (LV2ParameterPorts, HostPortChangesReachThePlugInAheadOfTheHostsEvents)
{
    Host host;
    Sequence hostEvents (host.map);
    hostEvents.integer (7, 42);
    auto* events = hostEvents.atoms();
    EXPECT_TRUE (host.ports.connect (LV2ParameterPorts::eventInputPort, events));

    // The first run takes a port at its default (to six digits) as the
    // plug-in's own value; one the host had set elsewhere is applied.
    host.port (param::echo) = 0.4f;
    EXPECT_EQ (describe (host.map, host.ports.eventsForPlugin (0)), "set echo 0.4\nint 7 42\n");
    EXPECT_EQ (host.ports.eventsForPlugin (10), events);

    // Moved ports, clamped to the range; a port that is not a number is not.
    host.port (param::drive) = 0.6f;
    host.port (param::mix) = 1.5f;
    host.port (param::chip) = std::nanf ("");
    EXPECT_EQ (describe (host.map, host.ports.eventsForPlugin (20)), "set drive 0.6\nset mix 1\nint 7 42\n");
    EXPECT_EQ (host.ports.eventsForPlugin (30), events);

    // With no event input from the host, the changes alone.
    EXPECT_TRUE (host.ports.connect (LV2ParameterPorts::eventInputPort, nullptr));
    EXPECT_EQ (host.ports.eventsForPlugin (40), nullptr);
    host.port (param::drive) = 0.7f;
    EXPECT_EQ (describe (host.map, host.ports.eventsForPlugin (50)), "set drive 0.7\n");
}

TEST (LV2ParameterPorts, PlugInReportsLeaveTheOutputForTheUI)
{
    Host host;
    Sequence output (host.map);
    output.patchSet (host.map, parameterUri ("drive"), 0.45f);
    output.stateChanged (host.map);
    output.patchSet (host.map, parameterUri ("bypass"), 1.0f);
    output.patchSet (host.map, parameterUri ("console"), 2.0f / 3.0f);
    output.patchSet (host.map, "urn:elsewhere:drive", 0.1f);
    output.patchSet (host.map, parameterUri ("drive"), 0.5f);
    output.integer (3, 1);
    auto* events = output.atoms();
    EXPECT_FALSE (host.ports.connect (LV2ParameterPorts::eventOutputPort, events));

    host.ports.takePluginEvents();
    EXPECT_EQ (describe (host.map, events), "changed\nset drive 0.1\nint 3 1\n");

    // The newest value of each, taken once.
    float value = 0.0f;
    EXPECT_TRUE (host.ports.takeReport (param::drive, value));
    EXPECT_EQ (value, 0.5f);
    EXPECT_FALSE (host.ports.takeReport (param::drive, value));
    EXPECT_TRUE (host.ports.takeReport (param::console, value));
    EXPECT_EQ (value, 2.0f / 3.0f);
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_FALSE (host.ports.takeReport (i, value)) << parameterIds[i];
}

// The host's own change is newer than a report not yet written; a new UI
// starts with none, the host holding its own values already.
TEST (LV2ParameterPorts, ReportsTheHostOvertookAreNotWritten)
{
    Host host;
    EXPECT_EQ (host.ports.eventsForPlugin (0), nullptr);
    Sequence output (host.map);
    output.patchSet (host.map, parameterUri ("drive"), 0.45f);
    output.patchSet (host.map, parameterUri ("mix"), 0.2f);
    output.patchSet (host.map, parameterUri ("chip"), 0.3f);
    host.ports.connect (LV2ParameterPorts::eventOutputPort, output.atoms());
    host.ports.takePluginEvents();

    host.port (param::drive) = 0.8f;
    EXPECT_EQ (describe (host.map, host.ports.eventsForPlugin (10)), "set drive 0.8\n");
    float value = 0.0f;
    EXPECT_FALSE (host.ports.takeReport (param::drive, value));
    EXPECT_TRUE (host.ports.takeReport (param::mix, value));
    host.ports.dropReports();
    EXPECT_FALSE (host.ports.takeReport (param::chip, value));
}

// The UI wrote 0.3 and then 0.4 during a drag; the host's port passes through
// both. Neither is applied, or the parameter would go back to 0.3; a value
// the UI did not write, or one written more than a second ago, is.
TEST (LV2ParameterPorts, TheEchoOfAValueTheUIWroteIsNotApplied)
{
    Host host;
    EXPECT_EQ (host.ports.eventsForPlugin (0), nullptr);
    host.ports.expectEcho (param::drive, 0.3f, 1000);
    host.ports.expectEcho (param::drive, 0.4f, 1010);

    const std::vector<std::pair<float, int64_t>> portOverTime { { 0.3f, 1020 }, { 0.4f, 1030 } };
    for (const auto& [value, now] : portOverTime)
    {
        host.port (param::drive) = value;
        EXPECT_EQ (host.ports.eventsForPlugin (now), nullptr) << value;
    }
    host.port (param::drive) = 0.35f;
    EXPECT_EQ (describe (host.map, host.ports.eventsForPlugin (1040)), "set drive 0.35\n");
    host.port (param::drive) = 0.3f;
    EXPECT_EQ (describe (host.map, host.ports.eventsForPlugin (2001)), "set drive 0.3\n");
    // Another parameter's echo is no echo for this one.
    host.port (param::mix) = 0.4f;
    EXPECT_EQ (describe (host.map, host.ports.eventsForPlugin (2010)), "set mix 0.4\n");
}

TEST (LV2ParameterPorts, HostEventsThatDoNotFitAreLeftOutWhole)
{
    UridMap map;
    std::array<float, parameterCount> portValues = defaults();
    // Room for the sequence header, one parameter change and one host event.
    LV2ParameterPorts ports (map.feature, pluginUri, defaults(), 16 + 72 + 16 + 8);
    ports.connect (LV2ParameterPorts::firstControlPort + param::drive, &portValues[param::drive]);
    Sequence hostEvents (map);
    hostEvents.integer (1, 10);
    hostEvents.integer (2, 20);
    ports.connect (LV2ParameterPorts::eventInputPort, hostEvents.atoms());

    portValues[param::drive] = 0.9f;
    EXPECT_EQ (describe (map, ports.eventsForPlugin (0)), "set drive 0.9\nint 1 10\n");
}
