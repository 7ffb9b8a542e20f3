/*
 * Decodes JUCE's base64-like state text in two passes. The first pass checks the decimal count
 * before the dot and checks that enough valid characters follow it. The second pass runs only when
 * a vector is given: it unpacks six bits per character into the counted bytes. The lookup table
 * maps each alphabet character to its position and every other byte to -1.
 */
#include "processor/StateText.h"

#include "processor/StateBlockCheck.h"

#include <array>

namespace
{
// JUCE's alphabet: '.' is 0, then A-Z, a-z, 0-9 and '+'.
constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

constexpr std::array<int8_t, 256> makeValues()
{
    std::array<int8_t, 256> values {};
    for (auto& v : values)
        v = -1;
    for (size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<uint8_t> (alphabet[i])] = static_cast<int8_t> (i);
    return values;
}

constexpr auto sixBitValues = makeValues();
} // namespace

const char* decodeStateText (std::string_view text, std::vector<uint8_t>* bytes)
{
    // A host may hand the text with its terminating zero.
    text = text.substr (0, text.find ('\0'));

    const auto dot = text.find ('.');
    if (dot == std::string_view::npos || dot == 0)
        return "refused no size";

    size_t count = 0;
    for (const char c : text.substr (0, dot))
    {
        if (c < '0' || c > '9')
            return "refused bad size";
        count = count * 10 + static_cast<size_t> (c - '0');
        // The check runs after each digit, so a long run of digits is refused before count can
        // overflow.
        if (count > maxStateBlockBytes)
            return "refused too large";
    }

    // JUCE writes the bits of each byte from the lowest up, six to a character.
    const auto characters = text.substr (dot + 1);
    // This is the number of characters needed for count bytes, rounded up: 3 bytes are 24 bits and
    // need (24 + 5) / 6 = 4 characters, while 4 bytes need (32 + 5) / 6 = 6.
    const size_t needed = (count * 8 + 5) / 6;
    if (characters.size() < needed)
        return "refused truncated";
    for (size_t i = 0; i < needed; ++i)
        if (sixBitValues[static_cast<uint8_t> (characters[i])] < 0)
            return "refused bad character";

    if (bytes == nullptr)
        return "ok";

    bytes->assign (count, 0);
    uint32_t pending = 0;
    int pendingBits = 0;
    size_t out = 0;
    for (size_t i = 0; i < needed; ++i)
    {
        pending |= static_cast<uint32_t> (sixBitValues[static_cast<uint8_t> (characters[i])]) << pendingBits;
        pendingBits += 6;
        // The out < count guard drops the leftover bits of the last character once every counted
        // byte is filled.
        while (pendingBits >= 8 && out < count)
        {
            (*bytes)[out++] = static_cast<uint8_t> (pending & 0xff);
            pending >>= 8;
            pendingBits -= 8;
        }
    }
    return "ok";
}
