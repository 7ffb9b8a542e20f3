// The host's control and program changes on their way to the page: which
// messages are kept, their order, a full ring, and what processBlock leaves
// in the host's MIDI buffer.
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Drains the ring in one call, asking for one slot more than capacity so nothing can remain. Each
// event's first size bytes become ints for easy comparison.
std::vector<std::vector<int>> takeAll (MidiControllers& ring)
{
    std::vector<ControllerEvent> events (MidiControllers::capacity + 1);
    const int count = ring.take (events.data(), (int) events.size());
    std::vector<std::vector<int>> taken;
    for (int i = 0; i < count; ++i)
        taken.push_back (std::vector<int> (events[(size_t) i].bytes.begin(), events[(size_t) i].bytes.begin() + events[(size_t) i].size));
    return taken;
}

// Pushes a raw message; the returned bool tells whether the ring kept it.
bool push (MidiControllers& ring, std::vector<uint8_t> bytes)
{
    return ring.push (bytes.data(), (int) bytes.size());
}
} // namespace

TEST (MidiControllers, KeepsControlAndProgramChangesInOrderAndNothingElse)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int> kept; // empty: passed over
    };
    // Only complete control changes (three bytes) and program changes (two bytes), on any channel,
    // are kept. Short messages and every other kind are refused, and kept messages come out in
    // push order.
    const Case cases[] = {
        { "control change, channel 1", { 0xb0, 74, 127 }, { 0xb0, 74, 127 } },
        { "control change, channel 16", { 0xbf, 1, 0 }, { 0xbf, 1, 0 } },
        { "program change", { 0xc3, 5 }, { 0xc3, 5 } },
        { "control change cut short", { 0xb0, 74 }, {} },
        { "status alone", { 0xc0 }, {} },
        { "note on", { 0x90, 60, 100 }, {} },
        { "pitch bend", { 0xe0, 0, 64 }, {} },
        { "channel pressure", { 0xd0, 30 }, {} },
        { "system exclusive", { 0xf0, 0x7e, 0x7f, 0xf7 }, {} },
    };

    MidiControllers ring;
    std::vector<std::vector<int>> expected;
    for (const auto& c : cases)
    {
        EXPECT_EQ (push (ring, c.bytes), ! c.kept.empty()) << c.name;
        if (! c.kept.empty())
            expected.push_back (c.kept);
    }
    EXPECT_EQ (takeAll (ring), expected);
    // Taking empties the ring, so a second drain finds nothing.
    EXPECT_TRUE (takeAll (ring).empty());
}

TEST (MidiControllers, AFullRingDropsWhatComesUntilEventsAreTaken)
{
    MidiControllers ring;
    // Each slot gets a distinct message: slot i holds controller i % 128 with value i / 128.
    for (uint32_t i = 0; i < MidiControllers::capacity; ++i)
        ASSERT_TRUE (push (ring, { 0xb0, (uint8_t) (i % 128), (uint8_t) (i / 128) }));
    EXPECT_FALSE (push (ring, { 0xb0, 7, 99 }));

    ControllerEvent first[2];
    // Taking two frees two slots; the second one taken is i = 1, and a new push fits again. What
    // remains is capacity - 2 old events plus the new one, so it starts at i = 2 and ends with the
    // program change.
    ASSERT_EQ (ring.take (first, 2), 2);
    EXPECT_EQ (first[1].bytes[1], 1);
    EXPECT_TRUE (push (ring, { 0xc0, 9 }));

    const auto rest = takeAll (ring);
    ASSERT_EQ (rest.size(), MidiControllers::capacity - 1);
    EXPECT_EQ (rest.front(), (std::vector<int> { 0xb0, 2, 0 }));
    EXPECT_EQ (rest.back(), (std::vector<int> { 0xc0, 9 }));
}

TEST (MidiControllers, DiscardDropsWhatWaitsAndLaterEventsStillCome)
{
    MidiControllers ring;
    push (ring, { 0xb0, 1, 2 });
    push (ring, { 0xc0, 3 });
    // discard drops only what is waiting; the ring still accepts pushes afterwards.
    ring.discard();
    EXPECT_TRUE (takeAll (ring).empty());
    push (ring, { 0xb1, 4, 5 });
    EXPECT_EQ (takeAll (ring), (std::vector<std::vector<int>> { { 0xb1, 4, 5 } }));
}

// The effect sends no MIDI: a wrapper that forwards the buffer (the LV2 one
// does) must find it empty, and the block's changes wait for the page.
TEST (MidiControllers, ProcessBlockTakesTheBlocksChangesAndLeavesNoMidi)
{
    QuillmereProcessor p;
    // Runs both before and after prepareToPlay; controller changes are taken in both cases.
    for (const bool prepared : { false, true })
    {
        SCOPED_TRACE (prepared ? "prepared" : "before prepareToPlay");
        if (prepared)
            p.prepareToPlay (48000.0, 256);

        auto block = testSignal (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 100), 3);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10);
        midi.addEvent (juce::MidiMessage::programChange (1, 7), 200);
        p.processBlock (block, midi);

        EXPECT_TRUE (midi.isEmpty());
        // The controller on channel 2 becomes status 0xb1 and the program change on channel 1
        // becomes 0xc0. The note-on is passed over, and the host's buffer is left empty.
        EXPECT_EQ (takeAll (p.midiControllers), (std::vector<std::vector<int>> { { 0xb1, 74, 100 }, { 0xc0, 7 } }));
    }
}
