// Renders of fixed scenarios compared against renders stored from an earlier
// build of the engine: any change to what the engine computes shows here.
// Every output sample and every published meter is hashed (bit for bit, per
// segment) and a sample of the output values is kept in the file, so a
// failure says where the output moved and by how much.
//
// QUILLMERE_WRITE_ENGINE_REFERENCE=1 rewrites the stored file from this build.
#include "EngineFixture.h"

#include "BenchSignals.h"
#include "EngineSettings.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{
// Output is hashed in runs of this many frames, so a mismatch points at the 8192-frame range where
// the output moved. A shorter last run is hashed too.
constexpr int segmentFrames = 8192;
// Every 307th frame of the whole run, counted across block edges, keeps its left and right values
// (frames 0, 307, 614 and so on).
constexpr int valueStride = 307;
// Values are written with %.9g, which reads back to the same float. Any difference above this
// bound therefore means the output itself changed.
constexpr double tolerance = 1e-9;

// Kinds of block input. drums plays the loop. silence is zeros reported as present input. noSignal
// is zeros with process told no input is present. nan is NaN on the left with one infinite sample
// in the middle, while the drums play on the right.
enum class Input
{
    drums,
    silence,
    noSignal,
    nan
};

// What one block of a scenario plays; the scenario may change the engine first.
struct Block
{
    // render builds a fresh Block for every block, so a step's changes to these fields last for
    // that block only.
    int size = 512;
    Input input = Input::drums;
    float gain = 1.0f;
    double bpm = 120.0;
    // Added to the running beat before the block is processed, so the engine sees a jump in the
    // transport position.
    double beatJump = 0.0;
};

// name becomes the file key with spaces turned to underscores. step runs once per block, before
// that block's input is built.
struct Scenario
{
    const char* name;
    double rate;
    int blocks;
    std::function<void (CrusherEngine&, int block, Block&)> step;
};

// segments holds one hash per segmentFrames frames. meters folds in every published snapshot in
// order. rng is the engine's random state after the last block.
struct Render
{
    std::vector<uint64_t> segments;
    std::vector<float> values;
    uint64_t meters = 0;
    uint64_t rng = 0;
    int frames = 0;
};

// A byte-wise hash: each byte is xored in and then the state is multiplied. The result depends on
// the order of the bytes as well as their values, so hashing order must stay fixed.
struct Fnv
{
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes (const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*> (p);
        for (size_t i = 0; i < n; ++i)
        {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    // Hashes the object representation of v, so bit patterns count. 0.0 and -0.0 hash differently,
    // as do two different NaNs.
    template <typename T>
    void value (T v)
    {
        bytes (&v, sizeof v);
    }
};

// Folds one snapshot into the hash in a fixed field order. The two flags are widened to int32_t so
// they always add four bytes. Only the first hitCount hits are hashed, so entries past the count
// never affect the result.
void hashMeters (Fnv& f, const MeterSnapshot& m)
{
    for (double v : { m.inRmsL, m.inRmsR, m.outRmsL, m.outRmsR, m.inPeak, m.outPeak, m.bits, m.rate, m.chipRms,
                      m.noiseRms, m.echoRms, m.drive, m.beat })
        f.value (v);
    f.value (static_cast<int32_t> (m.outClip));
    f.value (static_cast<int32_t> (m.dropout));
    f.value (m.glitches);
    f.value (m.hitCount);
    for (int i = 0; i < m.hitCount; ++i)
    {
        f.value (m.hits[i].band);
        f.value (m.hits[i].velocity);
        f.value (m.hits[i].beat);
    }
}

// Sets the five stage switches together. ePing, though it uses the switch labels too, is left
// alone.
void setAllSwitches (CrusherEngine& e, double on)
{
    for (int i : { param::crushOn, param::chipOn, param::noiseOn, param::echoOn, param::dacOn })
        setParam (e, i, on);
}

std::vector<Scenario> scenarios()
{
    // Builds a step that acts on block 0 only: it selects console preset index, sets the quirk
    // target to 1, then runs the extra settings. Later blocks leave the engine as it is.
    auto console = [] (int index, std::function<void (CrusherEngine&)> extra) {
        return [index, extra] (CrusherEngine& e, int block, Block&) {
            if (block != 0)
                return;
            setParam (e, param::console, index);
            e.setTarget (param::quirk, 1.0);
            extra (e);
        };
    };
    // The check looks renders up by key, not by position. Each name must therefore stay unique
    // once spaces become underscores, or the map keeps only the last one.
    return {
        { "defaults", 48000.0, 200, [] (CrusherEngine&, int, Block&) {} },
        { "pocket4", 48000.0, 120, console (0, [] (CrusherEngine& e) { e.setTarget (param::dither, 0.5); }) },
        { "home8", 48000.0, 120, console (1, [] (CrusherEngine& e) {
              setParam (e, param::recon, 1);
              e.setTarget (param::alias, 1.0);
          }) },
        { "super16", 48000.0, 120, console (2, [] (CrusherEngine& e) {
              setParam (e, param::recon, 2);
              e.setTarget (param::crunch, 0.6);
          }) },
        { "disc32", 48000.0, 120, console (3, [] (CrusherEngine& e) {
              e.setTarget (param::crunch, 0.9);
              e.setTarget (param::bias, 0.1);
              e.setTarget (param::dither, 0.3);
          }) },
        { "every stage high", 48000.0, 200, [] (CrusherEngine& e, int block, Block&) {
             if (block == 0)
                 everyStageHigh (e);
         } },
        { "high, soft clip, short noise", 48000.0, 150, [] (CrusherEngine& e, int block, Block&) {
             if (block != 0)
                 return;
             everyStageHigh (e);
             setParam (e, param::clip, 0);
             setParam (e, param::duty, 0);
             setParam (e, param::chipOct, 1);
             setParam (e, param::nKey, 0);
             setParam (e, param::nMode, 1);
             setParam (e, param::ePing, 0);
             setParam (e, param::eNote, 0);
             e.setTarget (param::contacts, 0.5);
         } },
        { "high, hard clip, snare key", 48000.0, 150, [] (CrusherEngine& e, int block, Block&) {
             if (block != 0)
                 return;
             everyStageHigh (e);
             setParam (e, param::clip, 1);
             setParam (e, param::duty, 1);
             setParam (e, param::chipOct, 0);
             setParam (e, param::nKey, 1);
             setParam (e, param::console, 0);
             setParam (e, param::recon, 2);
             setParam (e, param::eNote, 6);
             e.setTarget (param::drive, 1.0);
         } },
        { "changes mid-run", 48000.0, 230, [] (CrusherEngine& e, int block, Block& b) {
             // Settings change at fixed blocks while audio runs. At block 130 the switches all
             // come back on, the beat jumps by 7.25 beats and the tempo drops to 90 BPM from then
             // on.
             switch (block)
             {
                 case 30:
                     e.setTarget (param::crunch, 0.9);
                     setParam (e, param::console, 3);
                     e.setTarget (param::eTone, 0.9);
                     e.setTarget (param::chipTone, 0.1);
                     break;
                 case 60:
                     setParam (e, param::echoOn, 0);
                     setParam (e, param::chipOn, 0);
                     setParam (e, param::nKey, 3);
                     break;
                 case 90:
                     setParam (e, param::noiseOn, 0);
                     setParam (e, param::dacOn, 0);
                     e.setTarget (param::mix, 0.4);
                     break;
                 case 110:
                     setParam (e, param::crushOn, 0);
                     e.setTarget (param::output, 0.9);
                     break;
                 case 130:
                     setAllSwitches (e, 1);
                     setParam (e, param::eNote, 0);
                     b.beatJump = 7.25;
                     break;
                 case 150:
                     e.setTarget (param::contacts, 0.8);
                     e.setTarget (param::dither, 0.7);
                     setParam (e, param::console, 2);
                     break;
                 case 170:
                     e.setTarget (param::eFb, 1.0);
                     e.setTarget (param::echo, 1.0);
                     setParam (e, param::ePing, 1);
                     break;
                 default:
                     break;
             }
             // Blocks 70-74 play zeros flagged as no signal and 75-79 play zeros flagged as
             // present.
             if (block >= 70 && block < 80)
                 b.input = block < 75 ? Input::noSignal : Input::silence;
             if (block >= 130)
                 b.bpm = 90.0;
             // From block 100 to 119 the size follows block % 3: block 100 plays 17 frames, 101
             // plays 333 and 102 plays 1.
             if (block >= 100 && block < 120)
                 b.size = block % 3 == 0 ? 1 : block % 3 == 1 ? 17
                                                              : 333;
         } },
        { "echo tail runs out", 48000.0, 360, [] (CrusherEngine& e, int block, Block& b) {
             // The echo is set long with feedback 0.9 and then switched off at block 40 while fed
             // zeros. Blocks 40-199 are flagged as present input and 200-339 as no signal; the
             // last 20 blocks play drums again.
             if (block == 0)
             {
                 e.setTarget (param::echo, 1.0);
                 e.setTarget (param::eFb, 0.9);
             }
             if (block == 40)
                 setParam (e, param::echoOn, 0);
             if (block >= 40 && block < 340)
                 b.input = block < 200 ? Input::silence : Input::noSignal;
         } },
        { "stages off, loud", 48000.0, 80, [] (CrusherEngine& e, int block, Block& b) {
             if (block == 0)
                 allStagesOff (e);
             if (block == 40)
                 setParam (e, param::echoOn, 1);
             // Every block plays the drums at three times their level with all stages off; from
             // block 40 the echo is on as well.
             b.gain = 3.0f;
         } },
        { "44.1 kHz", 44100.0, 110, [] (CrusherEngine& e, int block, Block& b) {
             if (block == 50)
                 everyStageHigh (e);
             // At 44.1 kHz, 441 frames is 10 ms per block. Every stage goes high at block 50,
             // mid-run.
             b.size = 441;
         } },
        { "96 kHz", 96000.0, 100, [] (CrusherEngine& e, int block, Block& b) {
             if (block == 0)
                 everyStageHigh (e);
             b.size = 1024;
         } },
        { "bad input", 48000.0, 100, [] (CrusherEngine& e, int block, Block& b) {
             if (block == 0)
                 everyStageHigh (e);
             // Blocks 50-52 feed NaN on the left with one infinite sample, while the right keeps
             // the drums.
             if (block >= 50 && block < 53)
                 b.input = Input::nan;
         } },
    };
}

// Renders one scenario on a fresh engine. For each block it runs the step, applies the beat jump
// and builds the input, then calls process. After that the beat advances by the block length in
// beats: 512 frames at 120 BPM and 48 kHz is 512*2/48000, about 0.0213 beats.
Render render (const Scenario& s)
{
    auto e = makeEngine (s.rate);
    const StereoSignal drums = makeDrumLoop (s.rate);
    // The drum position wraps at the loop length, so the loop must hold at least one frame for the
    // modulo to be defined.
    const int loopLength = static_cast<int> (drums.left.size());

    Render r;
    Fnv segment;
    Fnv meters;
    int position = 0;
    double beat = 0.0;
    std::vector<float> inL, inR, outL, outR;
    for (int block = 0; block < s.blocks; ++block)
    {
        Block b;
        s.step (*e, block, b);
        beat += b.beatJump;
        const auto n = static_cast<size_t> (b.size);
        // Each buffer is resized to this block and zeroed, and that zero fill is the whole input
        // for silence and noSignal.
        inL.assign (n, 0.0f);
        inR.assign (n, 0.0f);
        outL.assign (n, 0.0f);
        outR.assign (n, 0.0f);
        for (size_t k = 0; k < n; ++k)
        {
            if (b.input == Input::drums)
            {
                inL[k] = b.gain * drums.left[static_cast<size_t> (position)];
                inR[k] = b.gain * drums.right[static_cast<size_t> (position)];
            }
            else if (b.input == Input::nan)
            {
                inL[k] = k == n / 2 ? std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::quiet_NaN();
                inR[k] = drums.right[static_cast<size_t> (position)];
            }
            // The loop position advances on every frame whatever the input kind, so drums resume
            // where they would have been.
            position = (position + 1) % loopLength;
        }
        // Only noSignal blocks pass false as the last argument.
        e->process (inL.data(), inR.data(), outL.data(), outR.data(), b.size, beat, b.bpm,
                    b.input != Input::noSignal);
        beat += b.size * b.bpm / 60.0 / s.rate;

        for (size_t k = 0; k < n; ++k)
        {
            segment.value (outL[k]);
            segment.value (outR[k]);
            // frames counts every output frame of the run, so the sampling stride and segment
            // edges ignore block edges.
            if (r.frames % valueStride == 0)
            {
                r.values.push_back (outL[k]);
                r.values.push_back (outR[k]);
            }
            if (++r.frames % segmentFrames == 0)
            {
                r.segments.push_back (segment.h);
                segment = Fnv {};
            }
        }
        // Meters are hashed only when freshly published. Clearing the flag keeps one snapshot from
        // being hashed twice.
        if (e->metersFresh())
        {
            hashMeters (meters, e->publishedMeters());
            e->clearMetersFresh();
        }
    }
    // The final partial segment is stored too. For example, 200 blocks of 512 frames make 102400
    // frames: 12 full segments and one of 4096.
    if (r.frames % segmentFrames != 0)
        r.segments.push_back (segment.h);
    r.meters = meters.h;
    r.rng = e->randomState();
    return r;
}

// Sixteen lowercase hex digits, zero padded, so the hashes are fixed-width words in the file.
std::string hex (uint64_t v)
{
    char text[24];
    std::snprintf (text, sizeof text, "%016" PRIx64, v);
    return text;
}

// Makes the name a single word with no spaces, as readReference reads names with >>.
std::string key (const char* name)
{
    std::string k = name;
    for (char& c : k)
        if (c == ' ')
            c = '_';
    return k;
}

// Writes a header line with name, frame count, meter hash and random state. Then comes a segments
// line, then the value count followed by the values, twelve to a line.
void write (std::ostream& out, const char* name, const Render& r)
{
    out << "scenario " << key (name) << " frames " << r.frames << " meters " << hex (r.meters) << " rng "
        << hex (r.rng) << "\nsegments";
    for (uint64_t h : r.segments)
        out << ' ' << hex (h);
    out << "\nvalues " << r.values.size();
    for (size_t i = 0; i < r.values.size(); ++i)
    {
        char text[32];
        std::snprintf (text, sizeof text, "%.9g", static_cast<double> (r.values[i]));
        out << (i % 12 == 0 ? "\n" : " ") << text;
    }
    out << "\n";
}

// Parses the file word by word, skipping anything until a word that is exactly scenario. The
// header line passes through because its word there is followed by a comma. A file that can't be
// opened gives an empty map.
std::map<std::string, Render> readReference (const char* path)
{
    std::map<std::string, Render> all;
    std::ifstream in (path);
    std::string word;
    while (in >> word)
    {
        if (word != "scenario")
            continue;
        std::string name, label, meters, rng;
        Render r;
        in >> name >> label >> r.frames >> label >> meters >> label >> rng >> label;
        // The labels in between were read into label and discarded. The hashes were written in
        // hex, so they're read back in base 16.
        r.meters = std::strtoull (meters.c_str(), nullptr, 16);
        r.rng = std::strtoull (rng.c_str(), nullptr, 16);
        // The segment count isn't stored, so it's found by rounding the frame count up: 102400
        // frames gives (102400 + 8191) / 8192 = 13.
        const int segmentCount = (r.frames + segmentFrames - 1) / segmentFrames;
        for (int i = 0; i < segmentCount; ++i)
        {
            std::string h;
            in >> h;
            r.segments.push_back (std::strtoull (h.c_str(), nullptr, 16));
        }
        size_t count = 0;
        in >> label >> count;
        r.values.resize (count);
        for (auto& v : r.values)
        {
            std::string text;
            in >> text;
            // strtof turns the %.9g text back into the float that was written.
            v = std::strtof (text.c_str(), nullptr);
        }
        // A repeated scenario name keeps its last entry.
        all[name] = r;
    }
    return all;
}
} // namespace

TEST (ReferenceRender, MatchesTheStoredRenders)
{
    // The path comes from a build definition. Rewriting happens only when the variable is exactly
    // 1; after writing, the comparison is skipped.
    const char* path = QUILLMERE_ENGINE_REFERENCE;
    if (const char* w = std::getenv ("QUILLMERE_WRITE_ENGINE_REFERENCE"); w != nullptr && std::strcmp (w, "1") == 0)
    {
        std::ofstream out (path);
        out << "# Engine reference renders: per scenario, hashes of every output sample (per " << segmentFrames
            << " frames), of the meters and of the final random state, then every " << valueStride
            << "th frame (left, right).\n";
        for (const auto& s : scenarios())
            write (out, s.name, render (s));
        GTEST_SKIP() << "wrote " << path;
    }

    const auto reference = readReference (path);
    // An empty map means the file was missing or held no scenario entries.
    ASSERT_FALSE (reference.empty()) << "no reference renders in " << path;
    for (const auto& s : scenarios())
    {
        SCOPED_TRACE (s.name);
        const auto found = reference.find (key (s.name));
        ASSERT_NE (found, reference.end());
        const Render& want = found->second;
        const Render got = render (s);
        // Frame and value counts must match first, because the loops below index both renders
        // alike and the segment counts follow from the frame count.
        ASSERT_EQ (got.frames, want.frames);
        ASSERT_EQ (got.values.size(), want.values.size());

        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < got.values.size(); ++i)
        {
            const double d = std::fabs (static_cast<double> (got.values[i]) - want.values[i]);
            // Written as !(d <= worst) so that a NaN difference also becomes the worst and then
            // fails the check below.
            if (! (d <= worst))
            {
                worst = d;
                worstAt = i;
            }
        }
        // Values alternate left and right, so worstAt / 2 is the sample number and times
        // valueStride gives the frame. Index 7 is sample 3, frame 921.
        EXPECT_LE (worst, tolerance) << "sampled frame " << worstAt / 2 * valueStride << ": " << got.values[worstAt]
                                     << " instead of " << want.values[worstAt];
        // Loops over the stored segments; the rendered render has as many, since the frame counts
        // matched.
        for (size_t i = 0; i < want.segments.size(); ++i)
            EXPECT_EQ (hex (got.segments[i]), hex (want.segments[i])) << "output frames from " << i * segmentFrames;
        EXPECT_EQ (hex (got.meters), hex (want.meters)) << "meters";
        EXPECT_EQ (hex (got.rng), hex (want.rng)) << "random draws";
    }
}
