#include "engine/CrusherEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

// Every heap allocation of this executable is counted.
namespace
{
std::atomic<long> allocations { 0 };
}

void* operator new(std::size_t size)
{
    ++allocations;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        std::abort();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(Allocation, ProcessNeverAllocates)
{
    auto engine = std::make_unique<CrusherEngine>();
    ASSERT_TRUE(engine->prepare(48000.0));
    // Every stage on and busy, so every branch runs.
    for (int i : { param::chip, param::noise, param::echo, param::eFb, param::eDegrade, param::drive,
                   param::contacts, param::dither, param::quirk, param::crunch })
        engine->targetValues[i] = 0.9;
    engine->targetValues[param::ePing] = engine->currentValues[param::ePing] = 1.0;

    const int n = 512;
    std::vector<float> left(n), right(n), outL(n), outR(n);
    for (int i = 0; i < n; ++i)
    {
        left[i] = static_cast<float>(0.8 * std::sin(0.05 * i));
        right[i] = static_cast<float>(0.6 * std::sin(0.31 * i));
    }
    std::vector<float> bad(n, std::numeric_limits<float>::quiet_NaN());

    const long before = allocations.load();
    for (int console = 0; console < consoleCount; ++console)
    {
        engine->targetValues[param::console] = engine->currentValues[param::console] = console;
        for (int block = 0; block < 200; ++block)
            engine->process(left.data(), right.data(), outL.data(), outR.data(), n, block * 2.0, 128.0, true);
        engine->process(bad.data(), bad.data(), outL.data(), outR.data(), n, 0.0, 128.0, true);
        engine->process(nullptr, nullptr, outL.data(), outR.data(), n, 0.0, 0.0, false);
        engine->reset();
        engine->updateParameters(true);
    }
    EXPECT_EQ(allocations.load() - before, 0);

    // The counter does see allocations: prepare sizes the echo lines.
    engine->prepare(44100.0);
    EXPECT_GT(allocations.load() - before, 0);
}
