// What hostile input costs the host's thread, next to ordinary input of the
// same kind: page messages checked (and parsed when the check lets them
// through) as the web view does, state blocks restored by the processor,
// preset saves and deletes of odd names in a folder of 2,000 presets, the
// list of a folder of 72 MB, the largest audition file, a state's text form
// as an LV2 host or the standalone program's settings file hands it over,
// and the standalone program's own saves.
#include "bench/audition/LoopIntake.h"
#include "editor/bridge/PageBridge.h"
#include "editor/webview/JsonText.h"
#include "editor/webview/WebBrowserView.h"
#include "processor/QuillmereProcessor.h"
#include "processor/StateText.h"
#include "processor/standalone/SettingsWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string nested (int depth)
{
    return std::string (size_t (depth), '[') + std::string (size_t (depth), ']');
}

std::string pageMessage (int which)
{
    switch (which)
    {
        case 0: return "['\"', " + nested (60000) + "]";
        case 1: return "['" + std::string (60000, ']') + "', " + nested (60000) + "]";
        case 2:
        {
            std::string overlong = "[";
            for (int i = 0; i < 60000; ++i)
                overlong += "\xc1\x9b";
            return overlong;
        }
        case 3: return R"({"type":"params","p":{"drive":12345678901234567890123}})";
        default: return R"({"type":"loop","name":"kit.wav","bpm":120,"base64":")" + std::string (4 << 20, 'A') + "\"}";
    }
}

const char* const messageNames[] = { "single quotes at depth 60000", "stray closers then depth 60000",
                                     "overlong brackets at depth 60000", "a 23-digit number",
                                     "a 4 MB loop message (let through)" };

void PageMessage (benchmark::State& state)
{
    const auto text = pageMessage (int (state.range (0)));
    state.SetLabel (messageNames[state.range (0)]);
    for (auto _ : state)
    {
        juce::var message;
        if (jsonText::safeForParser (text, WebBrowserView::maxPageMessageDepth))
            juce::JSON::parse (juce::String::fromUTF8 (text.data(), int (text.size())), message);
        benchmark::DoNotOptimize (message);
    }
    state.counters["bytes"] = double (text.size());
}
BENCHMARK (PageMessage)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

// The yardsticks for the message let through: the check alone, and JUCE's
// parser alone (all that ran before the check).
void PageMessageCheckOnly (benchmark::State& state)
{
    const auto text = pageMessage (4);
    for (auto _ : state)
        benchmark::DoNotOptimize (jsonText::safeForParser (text, WebBrowserView::maxPageMessageDepth));
}
BENCHMARK (PageMessageCheckOnly)->Unit (benchmark::kMillisecond);

void PageMessageParseOnly (benchmark::State& state)
{
    const auto text = pageMessage (4);
    for (auto _ : state)
    {
        juce::var message;
        juce::JSON::parse (juce::String::fromUTF8 (text.data(), int (text.size())), message);
        benchmark::DoNotOptimize (message);
    }
}
BENCHMARK (PageMessageParseOnly)->Unit (benchmark::kMillisecond);

juce::MemoryBlock stateBlock (int which)
{
    if (which == 0)
    {
        QuillmereProcessor p;
        p.setUiState (R"({"v":1,"p":{"drive":0.5},"preset":3})");
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
    juce::MemoryOutputStream out;
    out.writeString ("Quillmere");
    const int counts[] = { 0, 800000, 1500000, 7000000, 100000 };
    const int count = counts[which];
    const bool properties = which == 1 || which == 4;
    out.writeCompressedInt (properties ? count : (which == 3 ? 1 : 0));
    for (int k = 0; properties && k < count; ++k)
    {
        out.writeString ("p" + juce::String (k));
        out.writeCompressedInt (0);
    }
    if (which == 3)
    {
        out.writeString ("list");
        out.writeCompressedInt (1 + 5 + count);
        out.writeByte (7);
        out.writeCompressedInt (count);
        for (int k = 0; k < count; ++k)
            out.writeByte (0);
    }
    out.writeCompressedInt (which == 2 ? count : 0);
    for (int k = 0; which == 2 && k < count; ++k)
    {
        out.writeString ("c");
        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
    }
    return out.getMemoryBlock();
}

const char* const stateNames[] = { "the product's own state", "800,000 properties", "1,500,000 trees",
                                   "an array of 7,000,000 items", "100,000 properties" };

void StateRestore (benchmark::State& state)
{
    const auto block = stateBlock (int (state.range (0)));
    state.SetLabel (stateNames[state.range (0)]);
    QuillmereProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (block.getData(), int (block.getSize()));
    state.counters["bytes"] = double (block.getSize());
}
BENCHMARK (StateRestore)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

// The yardstick: JUCE reading such blocks, as the restore did before it
// refused them (800,000 properties took minutes, so a smaller flood stands in).
void StateReadByJuceAlone (benchmark::State& state)
{
    const auto block = stateBlock (int (state.range (0)));
    state.SetLabel (stateNames[state.range (0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (block.getData(), block.getSize()));
}
BENCHMARK (StateReadByJuceAlone)->Arg (4)->Arg (2)->Arg (3)->Iterations (1)->Unit (benchmark::kMillisecond);

// A bridge whose events are turned into the script the web view would run.
PageBridge presetBridge (const juce::File& folder)
{
    BridgeEditor editor;
    editor.emit = [] (const juce::Identifier& id, const juce::var& payload) {
        benchmark::DoNotOptimize (WebBrowserView::scriptForEvent (id, payload));
        return true;
    };
    return PageBridge ({}, std::move (editor), folder);
}

// A preset file as the page writes one: 32 values, about 900 bytes.
juce::String ordinaryPreset()
{
    juce::String preset = R"({"v":1,"name":"N","p":{)";
    for (int k = 0; k < 32; ++k)
        preset << (k > 0 ? "," : "") << "\"key" << k << "\":0.12345678901234" << k;
    return preset << "}}";
}

// A folder of its own, gone with it.
struct PresetFolder
{
    PresetFolder (int count, const juce::String& text) : folder (juce::File::createTempFile ("quillmere-bench-presets"))
    {
        folder.createDirectory();
        for (int k = 0; k < count; ++k)
            folder.getChildFile ("Preset " + juce::String (k) + ".quillmerepreset").replaceWithText (text);
    }
    ~PresetFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

// Saving into a folder of 2,000 presets, answered with the list and the
// result: the list from the listing held in memory, and, as the yardstick,
// with every file read again as a listing without memory does.
void PresetSave (benchmark::State& state)
{
    const bool readEveryFile = state.range (0) != 0;
    state.SetLabel (readEveryFile ? "every file read again" : "from the listing held in memory");
    const PresetFolder presets (2000, ordinaryPreset());
    const auto save = juce::JSON::parse (R"({"type":"presetSave","name":"Kick","json":)" + juce::JSON::toString (ordinaryPreset()) + "}");
    auto bridge = presetBridge (presets.folder);
    bridge.sendPresetList();
    for (auto _ : state)
    {
        if (! readEveryFile)
        {
            bridge.handlePageMessage (save);
            continue;
        }
        auto fresh = presetBridge (presets.folder);
        fresh.handlePageMessage (save);
    }
}
BENCHMARK (PresetSave)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// Deleting a preset the product did not write, by the name it was listed
// under: a name that is not UTF-8, and one with characters the name cleaner
// drops, among 2,000 presets.
void PresetDeleteOddName (benchmark::State& state)
{
    const char* const fileNames[] = { "Caf\xe9.quillmerepreset", "Snare: Tight?.quillmerepreset" };
    const char* const listedNames[] = { "Caf\xc3\xa9", "Snare: Tight?" };
    const auto which = (size_t) state.range (0);
    state.SetLabel (which == 0 ? "a name that is not UTF-8" : "a name with characters the cleaner drops");
    const PresetFolder presets (2000, ordinaryPreset());
    const auto path = presets.folder.getFullPathName().toStdString() + "/" + fileNames[which];
    const auto remove = juce::JSON::parse (R"({"type":"presetDelete","name":")" + juce::String::fromUTF8 (listedNames[which]) + "\"}");
    auto bridge = presetBridge (presets.folder);
    bridge.sendPresetList();
    for (auto _ : state)
    {
        state.PauseTiming();
        if (std::FILE* f = std::fopen (path.c_str(), "w"))
        {
            std::fputs (R"({"v":1,"p":{}})", f);
            std::fclose (f);
        }
        state.ResumeTiming();
        bridge.handlePageMessage (remove);
    }
}
BENCHMARK (PresetDeleteOddName)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// A folder of 300 presets of 250 KB each, 72 MB in all: the list the page
// gets at its start, first read from the disk, then from the listing held in
// memory. The list is held to its bound either way.
void PresetListHugeFolder (benchmark::State& state)
{
    const bool first = state.range (0) != 0;
    state.SetLabel (first ? "first list, every file read" : "a later list, from memory");
    juce::String pad;
    pad.preallocateBytes (170000);
    for (int k = 0; k < 83000; ++k)
        pad << "\\\"x";
    const PresetFolder presets (300, R"({"v":1,"name":"Big","p":{"crunch":0.5},"pad":")" + pad + "\"}");
    auto bridge = presetBridge (presets.folder);
    bridge.sendPresetList();
    for (auto _ : state)
    {
        if (! first)
        {
            bridge.sendPresetList();
            continue;
        }
        auto fresh = presetBridge (presets.folder);
        fresh.sendPresetList();
    }
}
BENCHMARK (PresetListHugeFolder)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

// The largest audition file accepted, sent by the page, and one a byte
// larger: the longest turn of the host's message thread until the bridge and
// the processor are done with it.
void LongWav (benchmark::State& state)
{
    const bool over = state.range (0) != 0;
    state.SetLabel (over ? "one byte over the limit, refused" : "the largest accepted, 36 MB");
    auto bytes = LoopIntake::largestAcceptedFile();
    if (over)
        bytes.push_back (0);
    const auto base64 = juce::Base64::toBase64 (bytes.data(), bytes.size());
    LoopIntake intake;
    for (auto _ : state)
    {
        const auto longest = intake.longestTurnMs (base64);
        if (! longest)
        {
            state.SkipWithError ("never settled");
            break;
        }
        state.SetIterationTime (*longest / 1000.0);
    }
}
BENCHMARK (LongWav)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);

juce::String longestPageText()
{
    return juce::String::repeatedString ("x", QuillmereProcessor::maxUiStateBytes - 16);
}

// A state's text form restored as the LV2 restore and the standalone
// program's start restore it: checked, decoded and handed to the processor.
// A damaged size is refused before anything is allocated; the largest text
// is the product's own state with the longest page text it keeps.
std::string stateText (int which)
{
    QuillmereProcessor p;
    if (which >= 3)
        p.setUiState (longestPageText());
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto text = block.toBase64Encoding().toStdString();
    const auto dot = text.find ('.');
    if (which == 1)
        text.replace (0, dot, "-1");
    if (which == 2)
        text.replace (0, dot, "2147483648");
    if (which == 4)
        text.resize (text.size() / 2);
    return text;
}

const char* const stateTextNames[] = { "the product's own state", "size -1", "size 2^31",
                                       "the longest page text (1 MB)", "the longest, cut in half" };

void StateTextRestore (benchmark::State& state)
{
    const auto text = stateText (int (state.range (0)));
    state.SetLabel (stateTextNames[state.range (0)]);
    QuillmereProcessor processor;
    std::vector<uint8_t> bytes;
    for (auto _ : state)
        if (std::string (decodeStateText (text, &bytes)) == "ok")
            processor.setStateInformation (bytes.data(), int (bytes.size()));
    state.counters["bytes"] = double (text.size());
}
BENCHMARK (StateTextRestore)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

// The standalone program's saves of a changed state: on the message thread
// the state taken from the processor and compared with the last, handed on
// with the settings' values; on the writer's thread the file's text made
// from them (the disk is that thread's too). The longest page text is the
// worst a page can make it.
void StandaloneSave (benchmark::State& state)
{
    const bool longest = state.range (0) % 2 != 0;
    const bool writerThread = state.range (0) >= 2;
    state.SetLabel (std::string (writerThread ? "writer's thread, " : "message thread, ")
                    + (longest ? "the longest page text (1 MB)" : "the product's own state"));
    QuillmereProcessor processor;
    if (longest)
        processor.setUiState (longestPageText());
    SettingsWriter::Snapshot snapshot;
    snapshot.values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>");
    snapshot.values.set ("windowX", "199");
    snapshot.values.set ("windowY", "192");
    juce::MemoryBlock last;
    if (writerThread)
        processor.getStateInformation (snapshot.state);
    int flip = 0;
    for (auto _ : state)
    {
        if (writerThread)
        {
            benchmark::DoNotOptimize (SettingsWriter::textOf (snapshot));
            continue;
        }
        processor.getParameters()[0]->setValueNotifyingHost ((++flip & 1) != 0 ? 0.25f : 0.75f);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        if (block != last)
            last = block;
        snapshot.state = last;
        benchmark::DoNotOptimize (snapshot);
    }
}
BENCHMARK (StandaloneSave)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

// The last write when the program ends (its close button, SIGTERM, SIGINT or
// SIGHUP): on the message thread, text and disk, flushed before it returns.
void StandaloneFinalWrite (benchmark::State& state)
{
    const bool longest = state.range (0) != 0;
    state.SetLabel (longest ? "the longest page text (1 MB)" : "the product's own state");
    QuillmereProcessor processor;
    if (longest)
        processor.setUiState (longestPageText());
    const auto folder = juce::File::createTempFile ("quillmere-bench-settings");
    SettingsWriter writer (folder.getChildFile ("QUILLMERE.settings"));
    SettingsWriter::Snapshot snapshot;
    processor.getStateInformation (snapshot.state);
    for (auto _ : state)
        benchmark::DoNotOptimize (writer.writeNow (snapshot));
    folder.deleteRecursively();
}
BENCHMARK (StandaloneFinalWrite)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    // Deleted presets go to a trash of the run's own, set before GLib reads it.
    const auto data = juce::File::createTempFile ("quillmere-bench-data");
    data.createDirectory();
    ::setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    data.deleteRecursively();
    return 0;
}
