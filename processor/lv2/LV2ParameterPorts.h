#pragma once

#include "engine/ParameterTable.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
// The atom headers' own loops declare their iterators in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The 33 parameters as LV2 input control ports, beside the ports of JUCE's
// LV2 wrapper, which knows them only as patch properties. Every LV2 host
// shows, saves, restores and automates control ports; it learns of a change
// the plug-in made itself only from the plug-in's UI, which writes the port.
//
// Host to plug-in: a port that changed becomes a patch:Set event in front of
// the host's events on the wrapped plug-in's event input, where JUCE applies
// it to the parameter. Plug-in to host: the patch:Set events JUCE writes to
// the event output for changes it did not get from the host (the page, a
// restored state) are taken out, so that no host sees undeclared properties,
// and kept as reports for the UI, which writes them to the ports. For a
// second after the UI wrote a value, the port coming back with that value is
// the write's echo, not an instruction: while the page moves a control, the
// echo of an older value would pull the parameter back.
//
// Threads: connect and the two event calls on the audio thread (as LV2's
// connect_port and run); takeReport, expectEcho and dropReports on the UI
// thread. Reports and echoes are atomics; nothing allocates after the
// constructor.
class LV2ParameterPorts
{
public:
    // JUCE's wrapper declares, for two inputs and two outputs: the audio
    // ports 0 to 3, the event input 4 and output 5, latency 6, free-wheeling 7
    // and enabled 8. The control ports follow in parameter order; the build
    // fails when JUCE's Turtle no longer ends with port 8.
    static constexpr uint32_t eventInputPort = 4;
    static constexpr uint32_t eventOutputPort = 5;
    static constexpr uint32_t firstControlPort = 9;
    static constexpr int64_t echoMilliseconds = 1000;

    // pluginUri: the URI JUCE builds its property URIs on. defaults: each
    // parameter's default as the host sees it (normalised). eventCapacity:
    // bytes of the event input handed to the wrapped plug-in.
    LV2ParameterPorts (const LV2_URID_Map& map, const char* pluginUri,
                       const std::array<float, parameterCount>& defaults, uint32_t eventCapacity = 65536);

    // True when the port stays here (a control port or the event input);
    // false when it goes to the wrapped plug-in (the event output is noted
    // and goes there too).
    bool connect (uint32_t port, void* data);

    // Before the wrapped plug-in runs: the event input it should read (the
    // host's own, which may be null, when no port changed).
    const LV2_Atom_Sequence* eventsForPlugin (int64_t nowMilliseconds);

    // After it ran: takes JUCE's parameter reports out of the event output,
    // which is compacted in place.
    void takePluginEvents();

    // UI thread: the newest value the plug-in reported for a parameter, not
    // yet taken by the UI and not overtaken by the host's own; a value the UI
    // writes to the host's port. A new UI drops what was reported before it:
    // the host already holds its own values for those.
    bool takeReport (int parameter, float& value);
    void expectEcho (int parameter, float value, int64_t nowMilliseconds);
    void dropReports();

private:
    struct Urids
    {
        LV2_URID sequence, object, blank, floatType, urid, patchSet, patchProperty, patchValue;
    };

    bool applies (int parameter, float portValue, int64_t nowMilliseconds);
    bool isEcho (int parameter, float portValue, int64_t nowMilliseconds) const;
    int findProperty (LV2_URID property) const;
    bool takeReport (const LV2_Atom_Event& event);

    Urids urids {};
    // The 33 parameters, then JUCE's "bypass", whose reports are only dropped:
    // the host's own enabled port drives it.
    std::array<LV2_URID, parameterCount + 1> propertyUrids {};
    std::array<float, parameterCount> defaults {};

    // Audio thread only.
    std::array<const float*, parameterCount> ports {};
    std::array<float, parameterCount> lastPortValue {};
    std::array<bool, parameterCount> portSeen {};
    const LV2_Atom_Sequence* hostEvents = nullptr;
    LV2_Atom_Sequence* pluginEvents = nullptr;
    std::vector<uint64_t> mergedEvents;
    LV2_Atom_Forge forge {};

    // Written by the audio thread, taken by the UI thread.
    std::array<std::atomic<float>, parameterCount> reportedValue {};
    std::array<std::atomic<bool>, parameterCount> reportPending {};
    // The values the UI wrote last, each with the end of its echo second,
    // packed in one atomic (the float's bits, then the deadline's low 32
    // bits): written by the UI thread, read by the audio thread.
    static constexpr int echoSlots = 8;
    std::array<std::array<std::atomic<uint64_t>, echoSlots>, parameterCount> echoes {};
    std::array<int, parameterCount> nextEchoSlot {};
};
