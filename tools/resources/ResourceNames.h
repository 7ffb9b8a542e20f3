#pragma once

#include <cstdint>
#include <string>

// The identifier an embedded file is found by: its file name with each '.'
// made '_' and every other character that is not an ASCII letter, digit or
// '_' dropped. "plugin.html" -> "plugin_html".
inline std::string resourceNameOf (const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
    {
        if (c == '.')
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
    }
    return name;
}

// h = 31 h + byte, the byte taken as signed, modulo 2^32. The generated lookup
// switches on this value and then compares the name itself.
inline uint32_t resourceNameHash (const char* name)
{
    uint32_t h = 0;
    for (const char* c = name; *c != 0; ++c)
        h = 31u * h + (uint32_t) (int32_t) (signed char) *c;
    return h;
}
