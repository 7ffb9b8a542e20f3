#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Eight characters from the file's content, in the alphabet the page build
// uses for its own hashed names (letters, digits, '-' and '_'), so a changed
// loop gets a new name and no cache serves the old one.
inline std::string contentHash8 (const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, 64 bits
    for (auto b : bytes)
    {
        h ^= b;
        h *= 0x100000001b3ull;
    }

    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += alphabet[(h >> (6 * i)) & 63];
    return out;
}
