/*
 * Returns a 32-bit seed, preferring the kernel's random bytes and otherwise mixing the clock, a
 * stack address and a process-wide counter through SplitMix64.
 */
#include "audition/stretch/SeedSource.h"

#include <atomic>
#include <chrono>
#include <sys/random.h>

namespace
{
uint64_t splitMix64 (uint64_t x) noexcept
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
} // namespace

uint32_t nonDeterministicSeed() noexcept
{
    uint32_t seed = 0;
    // Only a full four-byte read counts; GRND_NONBLOCK makes the call fail rather than wait while
    // the entropy pool is uninitialised.
    if (getrandom (&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t> (sizeof seed))
        return seed;

    // Two stretchers made in the same clock tick still differ by the counter.
    static std::atomic<uint64_t> counter { 0 };
    const auto ticks = static_cast<uint64_t> (std::chrono::steady_clock::now().time_since_epoch().count());
    const auto address = static_cast<uint64_t> (reinterpret_cast<uintptr_t> (&seed));
    const uint64_t mixed = splitMix64 (ticks ^ splitMix64 (address ^ splitMix64 (counter.fetch_add (1))));
    // Folds the high half onto the low half so that all 64 mixed bits reach the seed.
    return static_cast<uint32_t> (mixed ^ (mixed >> 32));
}
