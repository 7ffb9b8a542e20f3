#pragma once

#include <cstdint>

// A seed from the system's entropy source; when that is unavailable, a mix of
// the clock, an address and a counter. Never throws, unlike std::random_device.
uint32_t nonDeterministicSeed() noexcept;
