/*
 * Tests the mapping from virtual-key codes, with a flag for the right-hand key, to X keysyms, and
 * the reading of a parsed JSON key report into a struct. The mapping runs as a parameterised suite
 * over KeyCase rows. The report tests check that numbers given as strings, 1 as true and missing
 * fields all give the expected values.
 */
#include "editor/bridge/HostKeys.h"

#include <gtest/gtest.h>

namespace
{
// right picks the right-hand or keypad key for the same code; a keysym of 0 means the code maps to
// no key.
struct KeyCase
{
    int vk;
    bool right;
    uint32_t keysym;
};

// Names each case by its code in gtest output, so a failing row can be found.
void PrintTo (const KeyCase& c, std::ostream* os)
{
    *os << "vk " << c.vk << (c.right ? " right" : "");
}

class KeyTranslationTest : public ::testing::TestWithParam<KeyCase>
{};

TEST_P (KeyTranslationTest, VirtualKeyNamesTheSameXKey)
{
    EXPECT_EQ (keysymForVirtualKey (GetParam().vk, GetParam().right), GetParam().keysym);
}

INSTANTIATE_TEST_SUITE_P (
    Keys, KeyTranslationTest,
    ::testing::Values (
        KeyCase { 32, false, 0x20 }, // space
        KeyCase { 65, false, 'a' },  // letters name the unshifted key
        KeyCase { 90, false, 'z' },
        KeyCase { 48, false, '0' },
        KeyCase { 13, false, 0xff0d },  // Return
        KeyCase { 13, true, 0xff8d },   // keypad Enter
        KeyCase { 16, false, 0xffe1 },  // Shift_L
        KeyCase { 16, true, 0xffe2 },   // Shift_R
        KeyCase { 17, true, 0xffe4 },   // Control_R
        KeyCase { 18, false, 0xffe9 },  // Alt_L
        KeyCase { 37, false, 0xff51 },  // Left
        KeyCase { 40, false, 0xff54 },  // Down
        KeyCase { 33, false, 0xff55 },  // Prior
        KeyCase { 46, false, 0xffff },  // Delete
        KeyCase { 96, false, 0xffb0 },  // KP_0
        KeyCase { 111, false, 0xffaf }, // KP_Divide
        KeyCase { 112, false, 0xffbe }, // F1
        KeyCase { 121, false, 0xffc7 }, // F10
        KeyCase { 135, false, 0xffd5 }, // F24
        KeyCase { 144, false, 0xff7f }, // Num_Lock
        KeyCase { 186, false, ';' },
        KeyCase { 222, false, '\'' },
        KeyCase { 0, false, 0 }, // outside 1..254
        KeyCase { 255, false, 0 },
        KeyCase { -5, false, 0 },
        KeyCase { 7, false, 0 })); // no key of that code

TEST (HostKeyReportTest, ReadsFieldsWithDefaults)
{
    // vk arrives as the string "37" and still reads as 37; right given as 1 counts as true; fields
    // left out read as false.
    auto report = readHostKeyReport (juce::JSON::parse (R"({"vk":"37","repeat":true,"right":1})"));
    EXPECT_EQ (report.vk, 37);
    EXPECT_FALSE (report.up);
    EXPECT_TRUE (report.repeat);
    EXPECT_FALSE (report.alt);
    EXPECT_FALSE (report.ctrl);
    EXPECT_FALSE (report.shift);
    EXPECT_FALSE (report.meta);
    EXPECT_TRUE (report.right);

    auto shortcut = readHostKeyReport (juce::JSON::parse (R"({"vk":83,"ctrl":true,"shift":1,"meta":true,"alt":false})"));
    EXPECT_TRUE (shortcut.ctrl);
    EXPECT_TRUE (shortcut.shift);
    EXPECT_TRUE (shortcut.meta);
    EXPECT_FALSE (shortcut.alt);

    // A number far out of range, and a value that is not an object at all, both give vk 0.
    EXPECT_EQ (readHostKeyReport (juce::JSON::parse (R"({"vk":-3e200})")).vk, 0);
    EXPECT_EQ (readHostKeyReport (juce::var()).vk, 0);
}
} // namespace
