/*
 * Checks sanitisePresetName against a table of raw names and their cleaned forms, running one
 * parameterised test per row. Each row carries a description, and PrintTo prints that description
 * in place of the struct's bytes when a row fails.
 */
#include "editor/bridge/PresetName.h"

#include <gtest/gtest.h>

namespace
{
struct NameCase
{
    const char* what;
    juce::String raw;
    juce::String cleaned;
};

// Builds the String from UTF-8 bytes, so non-ASCII input is read as UTF-8 and not as separate
// chars.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The last row relies on this character taking two UTF-16 units.
const juce::String emoji = utf8 ("\xf0\x9f\xa5\x81"); // a drum, two UTF-16 units

// The last two rows are worked at the 60-unit cut. 59 x's, a blank and ten y's are cut to 59 x's
// and the blank, and the blank is then trimmed. "a" plus 30 two-unit characters is 61 units, and a
// cut at 60 would leave half of the last pair, so only 29 stay.
const NameCase nameCases[] = {
    { "blanks, leading dots, colon and question mark", "  ..Big: Room?  ", "Big Room" },
    { "all nine forbidden characters", R"(a\b/c:d*e?f"g<h>i|j)", "abcdefghij" },
    { "tab and line breaks become single blanks", "Kick\tSnare\r\nHat", "Kick Snare Hat" },
    { "runs of blanks collapse", "Wide    Room", "Wide Room" },
    { "other control characters go", utf8 ("Lo\x01"
                                           "Fi\x7f"),
      "LoFi" },
    { "dots and blanks in any mix leave the start", ". . Echo", "Echo" },
    { "only removed characters, dots and blanks", " :..?*\t. .", "" },
    { "dots inside and at the end stay", "v1.2.", "v1.2." },
    { "non-ASCII letters stay", utf8 ("\xc3\x9c"
                                      "ber Kit"),
      utf8 ("\xc3\x9c"
            "ber Kit") },
    { "70 characters keep the first 60", juce::String::repeatedString ("x", 70), juce::String::repeatedString ("x", 60) },
    { "blank at the cut is trimmed", juce::String::repeatedString ("x", 59) + " yyyyyyyyyy", juce::String::repeatedString ("x", 59) },
    { "a pair of UTF-16 units is never split", "a" + juce::String::repeatedString (emoji, 30), "a" + juce::String::repeatedString (emoji, 29) },
};

void PrintTo (const NameCase& c, std::ostream* os)
{
    *os << c.what;
}

class PresetNameTest : public ::testing::TestWithParam<NameCase>
{};

TEST_P (PresetNameTest, CleansAsThePageDoes)
{
    // The description is streamed as well, so a failure names the row and not just gtest's index.
    EXPECT_EQ (sanitisePresetName (GetParam().raw), GetParam().cleaned) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P (Names, PresetNameTest, ::testing::ValuesIn (nameCases));
} // namespace
