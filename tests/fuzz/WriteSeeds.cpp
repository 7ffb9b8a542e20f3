// Writes the hostile and odd WAV files of HostileWavs.h into a folder, the
// fuzz target's seed corpus, and makes the folder its new inputs go to.
#include "HostileWavs.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <seed folder> <corpus folder>\n", argv[0]);
        return 2;
    }

    std::error_code error;
    for (int i = 1; i <= 2; ++i)
    {
        std::filesystem::create_directories (argv[i], error);
        if (error)
        {
            std::fprintf (stderr, "cannot make %s\n", argv[i]);
            return 1;
        }
    }

    int index = 0;
    for (const auto& c : hostileWavs::cases())
    {
        const std::string path = std::string (argv[1]) + "/seed-" + std::to_string (index++) + ".wav";
        std::FILE* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr || std::fwrite (c.file.data(), 1, c.file.size(), f) != c.file.size() || std::fclose (f) != 0)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
