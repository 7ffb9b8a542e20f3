/*
 * Runs the crusher engine with every stage busy through each console, plus a NaN block and a block
 * with null inputs, and expects no heap allocation while a HeapCountScope counts.
 */
#include "engine/CrusherEngine.h"

#include "HeapCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

TEST (Allocation, ProcessNeverAllocates)
{
    auto engine = std::make_unique<CrusherEngine>();
    ASSERT_TRUE (engine->prepare (48000.0));
    // Every stage on and busy, so every branch runs.
    for (int i : { param::chip, param::noise, param::echo, param::eFb, param::eDegrade, param::drive,
                   param::contacts, param::dither, param::quirk, param::crunch })
        engine->setTarget (i, 0.9);
    engine->setTarget (param::ePing, 1.0);

    const int n = 512;
    std::vector<float> left (n), right (n), outL (n), outR (n);
    for (int i = 0; i < n; ++i)
    {
        left[i] = static_cast<float> (0.8 * std::sin (0.05 * i));
        right[i] = static_cast<float> (0.6 * std::sin (0.31 * i));
    }
    std::vector<float> bad (n, std::numeric_limits<float>::quiet_NaN());

    // Counting starts here, so the engine, its prepare and the vectors above may allocate.
    HeapCountScope heap;
    for (int console = 0; console < consoleCount; ++console)
    {
        engine->setTarget (param::console, console);
        for (int block = 0; block < 200; ++block)
            engine->process (left.data(), right.data(), outL.data(), outR.data(), n, block * 2.0, 128.0, true);
        // NaN input must be handled without allocating too.
        engine->process (bad.data(), bad.data(), outL.data(), outR.data(), n, 0.0, 128.0, true);
        engine->process (nullptr, nullptr, outL.data(), outR.data(), n, 0.0, 0.0, false);
        // Reset and a forced parameter update between consoles are inside the counted scope as
        // well.
        engine->reset();
        engine->updateParameters (true);
    }
    EXPECT_EQ (heap.allocations(), 0);

    // The counter does see allocations: prepare sizes the echo lines.
    engine->prepare (44100.0);
    EXPECT_GT (heap.allocations(), 0);
}
