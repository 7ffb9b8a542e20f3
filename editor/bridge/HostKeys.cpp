#include "HostKeys.h"

#include "PageMessageFields.h"

namespace
{
struct KeyName
{
    int vk;
    uint32_t keysym;
    uint32_t rightKeysym; // 0: same key either side
};

// X keysym values (X11/keysymdef.h), kept here so the table needs no X headers;
// laid out by hand, a row per group of keys.
// clang-format off
constexpr KeyName namedKeys[] = {
    { 8, 0xff08, 0 },   { 9, 0xff09, 0 },   { 12, 0xff0b, 0 },  { 13, 0xff0d, 0xff8d },
    { 16, 0xffe1, 0xffe2 }, { 17, 0xffe3, 0xffe4 }, { 18, 0xffe9, 0xffea },
    { 19, 0xff13, 0 },  { 20, 0xffe5, 0 },  { 27, 0xff1b, 0 },  { 32, 0x0020, 0 },
    { 33, 0xff55, 0 },  { 34, 0xff56, 0 },  { 35, 0xff57, 0 },  { 36, 0xff50, 0 },
    { 37, 0xff51, 0 },  { 38, 0xff52, 0 },  { 39, 0xff53, 0 },  { 40, 0xff54, 0 },
    { 44, 0xff61, 0 },  { 45, 0xff63, 0 },  { 46, 0xffff, 0 },
    { 91, 0xffeb, 0 },  { 92, 0xffec, 0 },  { 93, 0xff67, 0 },
    { 106, 0xffaa, 0 }, { 107, 0xffab, 0 }, { 108, 0xffac, 0 }, { 109, 0xffad, 0 },
    { 110, 0xffae, 0 }, { 111, 0xffaf, 0 },
    { 144, 0xff7f, 0 }, { 145, 0xff14, 0 },
    { 160, 0xffe1, 0 }, { 161, 0xffe2, 0 }, { 162, 0xffe3, 0 }, { 163, 0xffe4, 0 },
    { 164, 0xffe9, 0 }, { 165, 0xffea, 0 },
    { 186, ';', 0 },    { 187, '=', 0 },    { 188, ',', 0 },    { 189, '-', 0 },
    { 190, '.', 0 },    { 191, '/', 0 },    { 192, '`', 0 },
    { 219, '[', 0 },    { 220, '\\', 0 },   { 221, ']', 0 },    { 222, '\'', 0 },
};
// clang-format on
} // namespace

HostKeyReport readHostKeyReport (const juce::var& message)
{
    HostKeyReport report;
    const double vk = readNumber (message, "vk", 0.0);
    // Out-of-range doubles never reach the int conversion.
    report.vk = (vk >= 0.0 && vk <= 255.0) ? (int) vk : 0;
    report.up = readBool (message, "up", false);
    report.repeat = readBool (message, "repeat", false);
    report.alt = readBool (message, "alt", false);
    report.ctrl = readBool (message, "ctrl", false);
    report.shift = readBool (message, "shift", false);
    report.meta = readBool (message, "meta", false);
    report.right = readBool (message, "right", false);
    return report;
}

uint32_t keysymForVirtualKey (int vk, bool right)
{
    if (vk < 1 || vk > 254)
        return 0;
    if (vk >= '0' && vk <= '9')
        return (uint32_t) vk;
    if (vk >= 'A' && vk <= 'Z')
        return (uint32_t) (vk - 'A' + 'a'); // the unshifted keysym names the key
    if (vk >= 96 && vk <= 105)
        return 0xffb0 + (uint32_t) (vk - 96); // keypad digits
    if (vk >= 112 && vk <= 135)
        return 0xffbe + (uint32_t) (vk - 112); // F1..F24

    for (const auto& key : namedKeys)
        if (key.vk == vk)
            return (right && key.rightKeysym != 0) ? key.rightKeysym : key.keysym;

    return 0;
}
