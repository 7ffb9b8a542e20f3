/*
 * Tests checkStateBlock, which vets a saved state block before JUCE reads it and returns a
 * verdict: "ok" or a reason for refusal. Fixtures are assembled byte by byte with the builders
 * below, so each case shows the stream layout it tests: a type string, a property count, name and
 * var pairs, a child count, then the children. Limits are probed at their caps and one past them,
 * and every prefix of a real block must be refused. Blocks mutated at random that still pass are
 * handed to JUCE, which must read them as a valid tree of the right type.
 */
#include "processor/StateBlockCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Little builders for JUCE's tree stream, so each fixture reads as its layout.
Bytes str (const std::string& s)
{
    // Strings end in a zero byte.
    Bytes b (s.begin(), s.end());
    b.push_back (0);
    return b;
}

// A count is one leading byte giving how many little-endian bytes follow. Zero is the single byte
// 0; anything else uses four bytes, so count(2) is 4, 2, 0, 0, 0.
Bytes count (int n)
{
    if (n == 0)
        return { 0 };
    Bytes b { 4 };
    const auto u = static_cast<uint32_t> (n);
    for (int k = 0; k < 4; ++k)
        b.push_back (static_cast<uint8_t> (u >> (8 * k)));
    return b;
}

Bytes cat (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

// The var size of five covers the marker byte 1 and the four little-endian value bytes.
Bytes intVar (int32_t v)
{
    Bytes b = cat ({ count (5), { 1 } });
    for (int k = 0; k < 4; ++k)
        b.push_back (static_cast<uint8_t> (static_cast<uint32_t> (v) >> (8 * k)));
    return b;
}

// The size counts the marker byte 5, the text and its terminating zero, so "{}" gives 4.
Bytes stringVar (const std::string& s) { return cat ({ count (static_cast<int> (s.size()) + 2), { 5 }, str (s) }); }

// A tree with no properties and no children.
Bytes leaf (const std::string& type) { return cat ({ str (type), count (0), count (0) }); }

// Wraps a leaf in depth - 1 parents of type "n", each with one child, giving depth levels in all;
// nested(3) is n > n > n.
Bytes nested (int depth)
{
    Bytes b = leaf ("n");
    for (int d = 1; d < depth; ++d)
        b = cat ({ str ("n"), count (0), count (1), b });
    return b;
}

Bytes repeated (const Bytes& piece, size_t times)
{
    Bytes all;
    for (size_t k = 0; k < times; ++k)
        all.insert (all.end(), piece.begin(), piece.end());
    return all;
}

Bytes properties (size_t n) { return repeated (cat ({ str ("p"), count (0) }), n); }

// A tree of the given type with n empty properties and the given children.
Bytes tree (const std::string& type, size_t n, size_t numChildren, const Bytes& children)
{
    return cat ({ str (type), count (static_cast<int> (n)), properties (n), count (static_cast<int> (numChildren)), children });
}

// The payload is marker byte 7, the item count and one zero byte per item. The var is prefixed by
// the payload's size.
Bytes arrayVar (size_t items)
{
    const Bytes payload = cat ({ { 7 }, count (static_cast<int> (items)), Bytes (items, 0) });
    return cat ({ count (static_cast<int> (payload.size())), payload });
}

// The expected root type is passed in, and the checker returns a verdict string.
const char* check (const Bytes& b) { return checkStateBlock (b.data(), b.size(), "Quillmere"); }

// A block written by JUCE itself, with int, string, bool, double and array properties and a child
// holding three children, so the checker sees real encodings.
Bytes realBlock()
{
    juce::ValueTree root ("Quillmere");
    root.setProperty ("version", 1, nullptr);
    root.setProperty ("uiState", "{\"p\":{\"drive\":0.5}}", nullptr);
    root.setProperty ("pageBypass", true, nullptr);
    root.setProperty ("ratio", 0.25, nullptr);
    juce::Array<juce::var> list { 1, "two", 3.0 };
    root.setProperty ("list", list, nullptr);
    juce::ValueTree params ("QuillmereParams");
    for (int i = 0; i < 3; ++i)
        params.appendChild (juce::ValueTree ("PARAM", { { "id", "p" + juce::String (i) }, { "value", 0.5 } }), nullptr);
    root.appendChild (params, nullptr);
    juce::MemoryOutputStream out;
    root.writeToStream (out);
    const auto* data = static_cast<const uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}
} // namespace

TEST (StateBlockCheck, AcceptsAndRefuses)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* verdict;
    };
    // Caps are counted over the whole block, not per tree. maxStateBlockProperties - 24 on the
    // root plus 24 on its child reaches the property cap exactly, and 25 goes one past. The root
    // plus maxStateBlockTrees - 1 leaves is exactly the tree cap, and one more level in between
    // adds a tree. Array items add up across properties the same way. Trailing bytes after the
    // root are allowed.
    const Case cases[] = {
        { "bare root", leaf ("Quillmere"), "ok" },
        { "root with property and child",
          cat ({ str ("Quillmere"), count (2), str ("version"), intVar (7), str ("uiState"), stringVar ("{}"), count (1),
                 leaf ("QuillmereParams") }),
          "ok" },
        { "trailing bytes after the root", cat ({ leaf ("Quillmere"), { 1, 2, 3 } }), "ok" },
        { "empty block", {}, "refused empty" },
        { "other root type", leaf ("QuillmereParams"), "refused root type" },
        { "empty root type", leaf (""), "refused empty type" },
        { "type without terminator", Bytes { 'Q', 'u', 'i' }, "refused truncated" },
        { "properties count past the bytes", cat ({ str ("Quillmere"), count (1000000), count (0) }), "refused bad count" },
        { "children count past the bytes", cat ({ str ("Quillmere"), count (0), count (0x7fffffff) }), "refused bad count" },
        { "negative children count", cat ({ str ("Quillmere"), count (0), { 0x81, 1 } }), "refused bad count" },
        { "count of five bytes", cat ({ str ("Quillmere"), { 5, 1, 0, 0, 0, 0 }, count (0) }), "refused bad count" },
        { "int of the wrong size",
          cat ({ str ("Quillmere"), count (1), str ("v"), count (3), { 1, 0, 0 }, count (0) }), "refused bad value" },
        { "string var longer than the block",
          cat ({ str ("Quillmere"), count (1), str ("v"), count (4000), { 5 }, str ("x") }), "refused truncated" },
        { "empty property name", cat ({ str ("Quillmere"), count (1), str (""), intVar (1), count (0) }), "refused empty name" },
        { "array count past its bytes",
          cat ({ str ("Quillmere"), count (1), str ("a"), count (6), { 7 }, count (900), count (0) }), "refused bad count" },
        { "child missing its counts", cat ({ str ("Quillmere"), count (0), count (1), str ("PARAM") }), "refused truncated" },
        { "depth at the limit", cat ({ str ("Quillmere"), count (0), count (1), nested (maxStateBlockDepth - 1) }), "ok" },
        { "depth past the limit", cat ({ str ("Quillmere"), count (0), count (1), nested (maxStateBlockDepth) }), "refused too deep" },
        { "properties up to the cap, over two trees",
          tree ("Quillmere", maxStateBlockProperties - 24, 1, tree ("x", 24, 0, {})), "ok" },
        { "one property past the cap, over two trees",
          tree ("Quillmere", maxStateBlockProperties - 24, 1, tree ("x", 25, 0, {})), "refused too many properties" },
        { "trees up to the cap", tree ("Quillmere", 0, maxStateBlockTrees - 1, repeated (leaf ("c"), maxStateBlockTrees - 1)), "ok" },
        { "one tree past the cap, a level down",
          tree ("Quillmere", 0, 1, tree ("x", 0, maxStateBlockTrees - 1, repeated (leaf ("c"), maxStateBlockTrees - 1))),
          "refused too many trees" },
        { "array items up to the cap",
          cat ({ str ("Quillmere"), count (2), str ("a"), arrayVar (maxStateBlockArrayItems - 1), str ("b"), arrayVar (1), count (0) }),
          "ok" },
        { "one array item past the cap",
          cat ({ str ("Quillmere"), count (2), str ("a"), arrayVar (maxStateBlockArrayItems - 1), str ("b"), arrayVar (2), count (0) }),
          "refused too many array items" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (check (c.bytes), c.verdict);
    }
}

TEST (StateBlockCheck, SizeCapIsCheckedBeforeReading)
{
    // One byte over maxStateBlockBytes is refused as too large, even though its content is only
    // zeros.
    Bytes big (maxStateBlockBytes + 1, 0);
    EXPECT_STREQ (check (big), "refused too large");
}

TEST (StateBlockCheck, EveryPrefixOfARealBlockIsRefused)
{
    const Bytes block = realBlock();
    ASSERT_STREQ (check (block), "ok");
    // Every prefix, from zero bytes up to one byte short of the whole block, must get some
    // refusal.
    for (size_t n = 0; n < block.size(); ++n)
    {
        const Bytes prefix (block.begin(), block.begin() + static_cast<long> (n));
        EXPECT_STRNE (check (prefix), "ok") << "prefix of " << n << " bytes";
    }
}

// Whatever the checker lets through, JUCE reads as a valid tree of our type.
TEST (StateBlockCheck, MutatedBlocksThatPassParseCleanly)
{
    const Bytes block = realBlock();
    // A fixed seed keeps the 3000 mutated blocks the same on each run; each block has one to four
    // random bytes overwritten.
    std::mt19937 random (1234);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        Bytes b = block;
        const int flips = 1 + static_cast<int> (random() % 4);
        for (int f = 0; f < flips; ++f)
            b[random() % b.size()] = static_cast<uint8_t> (random());
        // Refused mutations are skipped; only accepted ones are read by JUCE.
        if (std::string (check (b)) != "ok")
            continue;
        ++accepted;
        const auto tree = juce::ValueTree::readFromData (b.data(), b.size());
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getType().toString(), "Quillmere");
    }
    // At least one mutation must pass, or the loop would have checked nothing.
    EXPECT_GT (accepted, 0);
}
