#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace juce
{
class MidiBuffer;
}

// One control or program change as it arrived: the status byte (with its
// channel), then one or two data bytes.
struct ControllerEvent
{
    std::array<uint8_t, 3> bytes {};
    uint8_t size = 0;
};

// The control and program changes the host sends, on their way from the audio
// thread to the editor, which hands them to the page's MIDI learn. A ring of
// fixed size with one writer and one reader: nothing allocates, locks or
// waits. A full ring drops what arrives until the reader takes some.
//
// Threads: collect on the audio thread only; take and discard on the message
// thread only.
class MidiControllers
{
public:
    static constexpr uint32_t capacity = 256;

    // Audio thread: keeps the block's control and program changes; every
    // other message is passed over.
    void collect (const juce::MidiBuffer& midi);

    // Audio thread: one message of `size` bytes; false when it was not a
    // control or program change or the ring was full.
    bool push (const uint8_t* data, int size);

    // Message thread: moves up to `maximum` waiting events, oldest first, to
    // `destination`; returns how many.
    int take (ControllerEvent* destination, int maximum);

    // Message thread: drops everything waiting, for events that no page could
    // have received when they came.
    void discard();

private:
    static_assert ((capacity & (capacity - 1)) == 0, "the indices wrap by masking");

    // Status, then the data bytes, then the size, one event per slot.
    std::array<std::atomic<uint32_t>, capacity> slots {};
    // Counts that only grow: the writer owns `written`, the reader `read`.
    std::atomic<uint32_t> written { 0 };
    std::atomic<uint32_t> read { 0 };
};
