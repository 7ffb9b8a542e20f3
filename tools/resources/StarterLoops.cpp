/*
 * Holds the fixed table of ten drum loops that the loop synthesiser renders, names and lists,
 * built once by makeLoops and handed out through starterLoops. Each StarterLoop gives a tempo, a
 * length in beats, a swing amount, a seed and a set of DrumTracks whose step strings use one
 * character per sixteenth. Every field here feeds the rendered audio, and the tool names each file
 * after a hash of its bytes. An edit that changes how a loop sounds therefore also changes its
 * file name and its manifest entry.
 */
#include "StarterLoops.h"

namespace
{
using V = Voice;

// In each push_back, the numbers after the title are BPM, beats, swing and seed, and each track
// that follows gives voice, pattern, fill, pan and pitch. Patterns are written in 16-step bars of
// 4/4, except Odd Level, which uses 12-step bars of 3/4: its three bars make 36 sixteenths, which
// are its 9 beats. A pattern shorter than the loop repeats, so Turbo Cartridge's two-bar kick
// plays twice over its 16 beats. The fills given here are all 16 steps long, so each one covers
// the last bar.
std::vector<StarterLoop> makeLoops()
{
    // At the tool's 44100 Hz, Turbo Cartridge's 16 beats at 116 BPM come to 42,336,000 / 116 =
    // 364,965.52 frames, which rounds to 364,966. At 84 BPM a sixteenth lasts 2,646,000 / 336 =
    // 7875 frames, so Night Shift Swing's swing of 0.33 delays every second sixteenth by about
    // 2599 frames. Pixel Funk and Straight Hundred have a swing of 0.0 and play straight. Across
    // the table, pan values span -0.5 to 0.45 and pitch values span 0.8 to 1.1.
    std::vector<StarterLoop> loops;

    // 116 BPM, 4 bars: bright breakbeat with a tom run into the turnaround.
    loops.push_back ({ "Turbo Cartridge", 116, 16, 0.04, 0x1160001u, {
                                                                         { V::kick, "X.....x...X..x..|X.....x...X.....", nullptr, 0.0, 1.0 },
                                                                         { V::snare, "....X..o.o..X..o|....X..o.o..X.o.", "....X..o.o..X...", 0.05, 1.0 },
                                                                         { V::closedHat, "x.x.x.x.x.x.x...", "x.x.x.x.x.x.....", 0.3, 1.0 },
                                                                         { V::openHat, "..............x.", "................", 0.3, 1.0 },
                                                                         { V::highTom, "................", "............xx..", -0.35, 1.0 },
                                                                         { V::lowTom, "................", "..............xX", 0.35, 1.0 },
                                                                         { V::shaker, "..o...o...o...o.", nullptr, -0.5, 1.0 },
                                                                     } });

    // 94 BPM, 8 bars: dusty boom bap, rim ghosts and a clap fill at the end.
    loops.push_back ({ "Boom Bap Dungeon", 94, 32, 0.16, 0x0940002u, {
                                                                         { V::kick, "X.........X.x...|X.......x.X.....", "X.........X.x.x.", 0.0, 0.95 },
                                                                         { V::snare, "....X.......X...", "....X.......X.oo", 0.0, 0.97 },
                                                                         { V::closedHat, "x.x.X.x.x.x.X.x.", nullptr, 0.25, 0.9 },
                                                                         { V::rim, ".......o......o.|...o.......o....", nullptr, -0.3, 1.0 },
                                                                         { V::clap, "................", "............x.x.", 0.15, 1.0 },
                                                                         { V::openHat, "................|..............x.", nullptr, 0.25, 0.9 },
                                                                     } });

    // 90 BPM, 4 bars: swung hip hop, clap doubled on the snare.
    loops.push_back ({ "Dusty Joypad", 90, 16, 0.22, 0x0900003u, {
                                                                     { V::kick, "X..x......X.....|X..x......X..x..", nullptr, 0.0, 1.0 },
                                                                     { V::snare, "....X.......X...", "....X.......X.X.", 0.0, 1.0 },
                                                                     { V::clap, "....x.......x...", nullptr, 0.1, 1.05 },
                                                                     { V::closedHat, "xoxoxoxoxoxoxoxo", nullptr, 0.3, 1.0 },
                                                                     { V::cowbell, "................|..........o.....", nullptr, -0.4, 1.0 },
                                                                 } });

    // 87 BPM, 2 bars: lazy lo-fi groove with a shaker.
    loops.push_back ({ "Lazy Sprite", 87, 8, 0.28, 0x0870004u, {
                                                                   { V::kick, "X......x..X.....|X......x..X..x..", nullptr, 0.0, 0.9 },
                                                                   { V::snare, "....X.......X...|....X..o....X...", nullptr, 0.0, 0.92 },
                                                                   { V::closedHat, "x.xox.xox.xox.xo", nullptr, 0.2, 0.85 },
                                                                   { V::shaker, "o.o.o.o.o.o.o.o.", nullptr, -0.45, 1.0 },
                                                               } });

    // 82 BPM, 4 bars: heavy half-time with rolling sixteenth hats.
    loops.push_back ({ "Slow Motion Boss", 82, 16, 0.08, 0x0820005u, {
                                                                         { V::kick, "X.......x.x.....|X.x.....x......x", nullptr, 0.0, 0.85 },
                                                                         { V::snare, "........X.......", nullptr, 0.0, 0.9 },
                                                                         { V::clap, "........x.......", nullptr, -0.1, 0.9 },
                                                                         { V::closedHat, "XoxoXoxoXoxoXoxo", "XoxoXoxoXoxo....", 0.3, 1.0 },
                                                                         { V::lowTom, "................", "............XxXx", 0.3, 0.9 },
                                                                         { V::highTom, "................", "........xx......", -0.3, 0.95 },
                                                                     } });

    // 105 BPM, 4 bars: syncopated funk with a cowbell.
    loops.push_back ({ "Arcade Strut", 105, 16, 0.1, 0x1050006u, {
                                                                     { V::kick, "X..x..X...x..x..", nullptr, 0.0, 1.0 },
                                                                     { V::snare, "....X..o.o..X..o", "....X..o.o..XoXo", 0.0, 1.02 },
                                                                     { V::closedHat, "xoxoXoxoxoxoXox.", nullptr, 0.3, 1.05 },
                                                                     { V::openHat, "...............x", nullptr, 0.3, 1.05 },
                                                                     { V::cowbell, "x...x...x.x.x...|x...x...x...x.x.", nullptr, -0.4, 1.0 },
                                                                 } });

    // 102 BPM, 2 bars: four on the floor with open hats on the off-beats.
    loops.push_back ({ "Pixel Funk", 102, 8, 0.0, 0x1020007u, {
                                                                  { V::kick, "X...X...X...X...", nullptr, 0.0, 1.05 },
                                                                  { V::clap, "....X.......X...", nullptr, 0.0, 1.0 },
                                                                  { V::openHat, "..x...x...x...x.", nullptr, 0.2, 1.0 },
                                                                  { V::closedHat, "oxo.oxo.oxo.oxo.", nullptr, -0.25, 1.1 },
                                                                  { V::shaker, "x.x.x.x.x.x.x.x.", nullptr, 0.45, 1.0 },
                                                              } });

    // 100 BPM, 2 bars: straight rock beat.
    loops.push_back ({ "Straight Hundred", 100, 8, 0.0, 0x1000008u, {
                                                                        { V::kick, "X.....X.X.......|X.....X.X..x....", nullptr, 0.0, 1.0 },
                                                                        { V::snare, "....X.......X...|....X.......X..o", nullptr, 0.0, 1.0 },
                                                                        { V::closedHat, "X.x.X.x.X.x.X.x.", nullptr, 0.25, 1.0 },
                                                                        { V::highTom, "................|..............x.", nullptr, -0.3, 1.0 },
                                                                    } });

    // 101 BPM, three bars of 3/4.
    loops.push_back ({ "Odd Level", 101, 9, 0.12, 0x1010009u, {
                                                                  { V::kick, "X.....x..X..|X.....x.....|X.....x..x..", nullptr, 0.0, 1.0 },
                                                                  { V::snare, "......X.....|......X.....|......X...o.", nullptr, 0.0, 1.0 },
                                                                  { V::closedHat, "x.x.x.x.x.x.", nullptr, 0.3, 1.0 },
                                                                  { V::rim, "...o.....o..", nullptr, -0.35, 1.0 },
                                                                  { V::openHat, "............|............|..........x.", nullptr, 0.3, 1.0 },
                                                              } });

    // 84 BPM, 4 bars: heavy swing, ride-like hats and rim clicks.
    loops.push_back ({ "Night Shift Swing", 84, 16, 0.33, 0x084000au, {
                                                                          { V::kick, "X.........x.....|X.........x..x..", nullptr, 0.0, 0.95 },
                                                                          { V::rim, "....X.......X...", nullptr, -0.1, 0.95 },
                                                                          { V::snare, "......o.......o.", "......o.....X.X.", 0.1, 1.0 },
                                                                          { V::openHat, "X...x.xXX...x.xX", nullptr, 0.35, 0.8 },
                                                                          { V::shaker, "..o...o...o...o.", nullptr, -0.4, 0.9 },
                                                                      } });

    // The order of the push_back calls is the order in which the page lists the loops, and
    // SynthLoops writes its manifest in the same order.
    return loops;
}
} // namespace

// All callers share one table. The first call builds it, and every later call returns a reference
// to the same vector, which lives until the program ends, so a caller may keep that reference.
const std::vector<StarterLoop>& starterLoops()
{
    // A function-local static is initialised once, and since C++11 concurrent first calls wait for
    // that single initialisation. As a result, makeLoops runs only once per process.
    static const std::vector<StarterLoop> loops = makeLoops();
    return loops;
}
