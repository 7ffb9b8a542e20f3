// The text form of a state block: what JUCE writes comes back byte for byte,
// and a damaged size or body is refused before anything is allocated.
#include "processor/StateBlockCheck.h"
#include "processor/StateText.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST (StateText, WhatJuceWritesDecodesAsJuceDecodesIt)
{
    std::mt19937 random (7);
    for (size_t size = 0; size < 70; ++size)
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = static_cast<char> (random());
        const auto text = block.toBase64Encoding().toStdString();

        std::vector<uint8_t> bytes;
        ASSERT_STREQ (decodeStateText (text, &bytes), "ok") << text;
        const auto* start = static_cast<const uint8_t*> (block.getData());
        EXPECT_EQ (bytes, std::vector<uint8_t> (start, start + block.getSize())) << text;

        // As an LV2 host hands it: with its terminating zero.
        EXPECT_STREQ (checkStateText (std::string_view (text.c_str(), text.size() + 1)), "ok");
    }
}

TEST (StateText, DamagedTextsAreRefused)
{
    const std::string big = std::to_string (maxStateBlockBytes + 1);
    const struct
    {
        std::string text;
        const char* verdict;
    } cases[] = {
        { "-1.AAAA", "refused bad size" },
        { "2147483648.AAAA", "refused too large" },
        { "99999999999999999999999.", "refused too large" },
        { big + ".", "refused too large" },
        { "+4.AAAAAA", "refused bad size" },
        { " 4.AAAAAA", "refused bad size" },
        { "4x.AAAAAA", "refused bad size" },
        { "", "refused no size" },
        { "AAAA", "refused no size" },
        { ".AAAA", "refused no size" },
        { "4.AAAAA", "refused truncated" }, // four bytes take six characters
        { std::to_string (maxStateBlockBytes) + ".AAAA", "refused truncated" },
        { "4.AA AAAA", "refused bad character" },
        { "4.AA-AAA", "refused bad character" },
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes { 1, 2, 3 };
        EXPECT_STREQ (decodeStateText (c.text, &bytes), c.verdict) << '"' << c.text << '"';
    }

    // Characters after those that hold the counted bytes are ignored, as JUCE ignores them.
    std::vector<uint8_t> bytes;
    EXPECT_STREQ (decodeStateText ("1.z.zzzz", &bytes), "ok");
    EXPECT_EQ (bytes, std::vector<uint8_t> { 52 });
}
