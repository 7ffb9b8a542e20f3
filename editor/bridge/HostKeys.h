#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// A key the page did not use, as its "hostKey" message reports it.
struct HostKeyReport
{
    int vk = 0; // Windows virtual-key code (the browser's key code)
    bool up = false;
    bool repeat = false;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool meta = false;  // the Windows or Command key
    bool right = false; // right-hand key of a pair
};

// Reads a "hostKey" payload; a code that is not a finite number reads as 0.
HostKeyReport readHostKeyReport (const juce::var& message);

// The X keysym for a virtual-key code, 0 for codes outside 1..254 and for
// keys this platform has no name for. "right" picks the right-hand variant
// of Shift, Control, Alt and Super, and the keypad's Enter.
uint32_t keysymForVirtualKey (int vk, bool right);
