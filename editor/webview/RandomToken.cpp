/*
 * Makes a 32-digit hex token from 16 bytes: getrandom is looped past partial reads and EINTR, and
 * if it still falls short, all 16 bytes come from std::random_device instead.
 */
#include "RandomToken.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <random>

std::string randomToken()
{
    unsigned char bytes[16] {};
    std::size_t got = 0;

    while (got < sizeof bytes)
    {
        const auto n = ::getrandom (bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += std::size_t (n);
        else if (errno != EINTR)
            break;
    }

    // Without getrandom (an old kernel) the library's device stands in.
    if (got < sizeof bytes)
    {
        std::random_device device;
        for (auto& b : bytes)
            b = (unsigned char) device();
    }

    std::string token;
    char hex[3];
    for (auto b : bytes)
    {
        // Room for two digits and the terminator; byte 10 gives "0a".
        std::snprintf (hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}
