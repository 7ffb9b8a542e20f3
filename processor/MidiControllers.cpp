/*
 * A single-writer, single-reader ring that carries control and program changes from the audio
 * thread to the editor. Each event is packed into one 32-bit slot: the status byte, two data bytes
 * and the length. written and read only ever grow, and their unsigned difference gives the fill
 * even after they wrap.
 */
#include "processor/MidiControllers.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr uint8_t controlChange = 0xb0;
constexpr uint8_t programChange = 0xc0;
} // namespace

void MidiControllers::collect (const juce::MidiBuffer& midi)
{
    for (const auto event : midi)
        push (event.data, event.numBytes);
}

bool MidiControllers::push (const uint8_t* data, int size)
{
    if (data == nullptr || size < 2)
        return false;

    const uint8_t kind = data[0] & 0xf0;
    int length = 0;
    // A control change needs three bytes and a program change two. Any other status is refused.
    if (kind == controlChange && size >= 3)
        length = 3;
    else if (kind == programChange)
        length = 2;
    if (length == 0)
        return false;

    const uint32_t at = written.load (std::memory_order_relaxed);
    if (at - read.load (std::memory_order_acquire) >= capacity)
        return false;

    // The data bytes are masked to 7 bits. Control change B0 07 64 packs to 0x036407B0.
    uint32_t packed = data[0] | (uint32_t) (data[1] & 0x7f) << 8 | (uint32_t) length << 24;
    if (length == 3)
        packed |= (uint32_t) (data[2] & 0x7f) << 16;
    slots[at & (capacity - 1)].store (packed, std::memory_order_relaxed);
    // The release store publishes the slot before the new count, and the acquire load in take
    // pairs with it.
    written.store (at + 1, std::memory_order_release);
    return true;
}

int MidiControllers::take (ControllerEvent* destination, int maximum)
{
    const uint32_t end = written.load (std::memory_order_acquire);
    uint32_t at = read.load (std::memory_order_relaxed);
    int count = 0;
    for (; at != end && count < maximum; ++at, ++count)
    {
        const uint32_t packed = slots[at & (capacity - 1)].load (std::memory_order_relaxed);
        auto& event = destination[count];
        event.bytes = { (uint8_t) packed, (uint8_t) (packed >> 8), (uint8_t) (packed >> 16) };
        event.size = (uint8_t) (packed >> 24);
    }
    // Releasing read frees slots for push only after they have been read.
    read.store (at, std::memory_order_release);
    return count;
}

void MidiControllers::discard()
{
    read.store (written.load (std::memory_order_acquire), std::memory_order_release);
}
