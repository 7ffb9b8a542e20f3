/*
 * Tests saving and restoring the plugin's state: the saved block's layout, a round trip into a
 * fresh instance, refusal of malformed or oversized blocks, and how each stored field is checked.
 * Blocks come from the processor's own getStateInformation, from hand-made ValueTrees, or from
 * flooded, which writes the tree stream by hand to make blocks costly to read. Each test reads the
 * outcome through the public state: parameter values, pageBypass, the page text and
 * uiStateVersion, which moves from 0 to 1 when a restore is accepted.
 */
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock saved (QuillmereProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    // false makes the stream write into the block from its start instead of appending to it.
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    out.flush();
    return block;
}

void restore (QuillmereProcessor& p, const juce::MemoryBlock& b)
{
    // The block's size is cast to int, the size type setStateInformation takes.
    p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
}

float valueOf (QuillmereProcessor& p, const char* id) { return parameterById (p, id)->getValue(); }

// A root whose "uiState" would replace the page's text, followed by a flood
// of small entries of one kind, written as JUCE's tree stream.
enum class Flood
{
    properties,
    trees,
    arrayItems
};

// The root holds uiState set to "stolen", then one of three things: count empty properties, or a
// "list" property whose array var has count zero-byte items, or count leaf children. A restore
// that accepted any of these would show "stolen" as the page text.
juce::MemoryBlock flooded (Flood kind, int count)
{
    juce::MemoryOutputStream out;
    out.writeString ("Quillmere");
    // The tree and array floods have two properties: uiState and list.
    out.writeCompressedInt (kind == Flood::properties ? count + 1 : 2);
    // The comma expression writes the property name first and then passes the stream to the var,
    // so the name and value come in order.
    juce::var ("stolen").writeToStream ((out.writeString ("uiState"), out));
    if (kind == Flood::properties)
    {
        for (int k = 0; k < count; ++k)
        {
            out.writeString ("p" + juce::String (k));
            out.writeCompressedInt (0); // an empty var
        }
    }
    else
    {
        out.writeString ("list");
        const bool array = kind == Flood::arrayItems;
        juce::MemoryOutputStream items;
        items.writeByte (7); // the array marker
        items.writeCompressedInt (array ? count : 0);
        for (int k = 0; array && k < count; ++k)
            items.writeByte (0);
        // A var is written as its byte size followed by its bytes, so the array payload is built
        // separately first to learn that size.
        out.writeCompressedInt (static_cast<int> (items.getDataSize()));
        out << items.getMemoryBlock();
    }
    out.writeCompressedInt (kind == Flood::trees ? count : 0);
    for (int k = 0; kind == Flood::trees && k < count; ++k)
    {
        out.writeString ("c");
        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
    }
    return out.getMemoryBlock();
}
} // namespace

TEST (PluginState, SavedBlockStartsWithTheRootType)
{
    QuillmereProcessor p;
    const auto block = saved (p);
    ASSERT_GT (block.getSize(), 10u);
    // The block begins with the root type "Quillmere" and its terminating zero, ten bytes in all.
    EXPECT_EQ (std::memcmp (block.getData(), "Quillmere\0", 10), 0);
}

TEST (PluginState, RoundTripIntoAFreshInstance)
{
    QuillmereProcessor a;
    a.setUiState ("{\"preset\":\"Snare Fuzz\"}");
    a.setPageBypass (true);
    parameterById (a, "drive")->setValueNotifyingHost (0.7f);
    parameterById (a, "console")->setValueNotifyingHost (1.0f);
    a.getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto block = saved (a);

    QuillmereProcessor b;
    ProcessorProbe probe { b };
    // Restoring sets the page text once (uiStateVersion 1) and flags every parameter so the page
    // picks all of them up. Saving again yields identical bytes.
    restore (b, block);
    EXPECT_EQ (b.getUiState(), "{\"preset\":\"Snare Fuzz\"}");
    EXPECT_EQ (b.pageBypass.load(), 1);
    EXPECT_FLOAT_EQ (valueOf (b, "drive"), 0.7f);
    EXPECT_FLOAT_EQ (valueOf (b, "console"), 1.0f);
    EXPECT_FLOAT_EQ (b.getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ (b.uiStateVersion.load(), 1);
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (probe.hostChanged (i), 1) << parameterIds[i];
    EXPECT_EQ (saved (b), block);
}

TEST (PluginState, BadBlocksChangeNothing)
{
    QuillmereProcessor p;
    p.setUiState ("kept");
    parameterById (p, "drive")->setValueNotifyingHost (0.7f);
    const auto good = saved (p);

    // A fixed seed keeps the random block the same on every run.
    juce::Random random (99);
    juce::MemoryBlock noise (600);
    for (size_t k = 0; k < noise.getSize(); ++k)
        noise[k] = static_cast<char> (random.nextInt (256));

    // This tree holds uiState but under a root of the wrong type, so it must be refused.
    juce::ValueTree bareParams ("QuillmereParams");
    bareParams.setProperty ("uiState", "stolen", nullptr);

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases = {
        { "empty", juce::MemoryBlock() },
        { "random bytes", noise },
        { "bare parameter tree", blockOf (bareParams) },
        { "truncated by one byte", juce::MemoryBlock (good.getData(), good.getSize() - 1) },
        { "truncated in half", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        // Each of these took JUCE seconds to minutes to read, on the host's thread.
        { "800,000 properties", flooded (Flood::properties, 800000) },
        { "1,500,000 trees", flooded (Flood::trees, 1500000) },
        { "an array of 7,000,000 items", flooded (Flood::arrayItems, 7000000) },
    };
    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        // Every case must leave the page text, drive and uiStateVersion untouched.
        restore (p, block);
        EXPECT_EQ (p.getUiState(), "kept");
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), 0.7f);
        EXPECT_EQ (p.uiStateVersion.load(), 0);
    }
    // A null pointer and a negative size are refused as well.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), -5);
    EXPECT_EQ (p.uiStateVersion.load(), 0);
}

TEST (PluginState, RootWithOnlyPageTextAndAnyVersion)
{
    QuillmereProcessor p;
    p.setPageBypass (true);
    parameterById (p, "drive")->setValueNotifyingHost (0.7f);
    juce::ValueTree root ("Quillmere");
    root.setProperty ("version", 7, nullptr);
    root.setProperty ("uiState", "{\"v\":2}", nullptr);
    // The block is accepted with version 7 and no parameter tree. The text is taken, pageBypass
    // (absent here) falls to 0, and drive keeps 0.7.
    restore (p, blockOf (root));
    EXPECT_EQ (p.getUiState(), "{\"v\":2}");
    EXPECT_EQ (p.pageBypass.load(), 0);
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 0.7f);
    EXPECT_EQ (p.uiStateVersion.load(), 1);
}

TEST (PluginState, PageTextMustBeTextWithinItsCap)
{
    QuillmereProcessor p;
    p.setUiState ("old");
    juce::ValueTree root ("Quillmere");
    juce::MemoryBlock binary ("abc", 3);
    root.setProperty ("uiState", binary, nullptr);
    // Unlike a refused block, a readable block whose uiState is binary or over the cap leaves the
    // page text empty rather than "old".
    restore (p, blockOf (root));
    EXPECT_EQ (p.getUiState(), "");

    root.setProperty ("uiState", juce::String::repeatedString ("y", QuillmereProcessor::maxUiStateBytes + 1), nullptr);
    p.setUiState ("old");
    restore (p, blockOf (root));
    EXPECT_EQ (p.getUiState(), "");
}

TEST (PluginState, StoredParameterValuesAreCheckedOneByOne)
{
    QuillmereProcessor a;
    juce::ValueTree root ("Quillmere");
    juce::ValueTree params ("QuillmereParams");
    auto entry = [&] (const char* id, const juce::var& v) {
        params.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", v } }), nullptr);
    };
    entry ("drive", std::numeric_limits<double>::quiet_NaN());
    entry ("crunch", std::numeric_limits<double>::infinity());
    entry ("mix", 3.5);
    entry ("echo", "loud");
    entry ("noise", 0.75);
    root.appendChild (params, nullptr);
    parameterById (a, "drive")->setValueNotifyingHost (0.7f);
    parameterById (a, "echo")->setValueNotifyingHost (0.6f);
    // Each entry stands alone. NaN and the string "loud" leave drive and echo as they were,
    // infinity leaves crunch at 0.25, 3.5 is clamped to 1, and 0.75 for noise is applied.
    restore (a, blockOf (root));
    EXPECT_FLOAT_EQ (valueOf (a, "drive"), 0.7f);
    EXPECT_FLOAT_EQ (valueOf (a, "crunch"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (a, "mix"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (a, "echo"), 0.6f);
    EXPECT_FLOAT_EQ (valueOf (a, "noise"), 0.75f);
}
