// Writes the command streams of HostileCanvasStreams.h, hostile and sane,
// into a folder as the canvas fuzz target's seed corpus (the doubles as they
// lie in memory), and makes the folder its new inputs go to.
#include "HostileCanvasStreams.h"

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
    for (const auto& c : hostileCanvas::cases())
        for (const auto* stream : { &c.hostile, &c.sane })
        {
            const std::string path = std::string (argv[1]) + "/seed-" + std::to_string (index++);
            std::FILE* f = std::fopen (path.c_str(), "wb");
            const std::size_t size = stream->size() * sizeof (double);
            if (f == nullptr || std::fwrite (stream->data(), 1, size, f) != size || std::fclose (f) != 0)
            {
                std::fprintf (stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    return 0;
}
