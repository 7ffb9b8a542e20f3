#pragma once

#include <cstdio>

// The main of a build-time tool whose one argument is the JSON file it
// writes: usage and open errors, then write, then the close's result.
inline int writeJsonFile (int argc, char** argv, void (*write) (std::FILE* out))
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output.json>\n", argv[0]);
        return 2;
    }

    std::FILE* out = std::fopen (argv[1], "w");
    if (out == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }

    write (out);
    return std::fclose (out) == 0 ? 0 : 1;
}
