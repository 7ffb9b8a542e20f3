// Writes the ten starter loops and a manifest of them into one folder:
//   quillmere_loops <output folder>
// Same bytes on every run: all randomness is seeded from the loop table.

#include "ContentHash.h"
#include "LoopRenderer.h"
#include "WavFile.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr int sampleRate = 44100;

// The title in lower case with its words joined by '-'.
std::string slugOf (const std::string& title)
{
    std::string slug;
    bool pendingDash = false;
    for (char c : title)
    {
        if (std::isalnum ((unsigned char) c))
        {
            if (pendingDash && ! slug.empty())
                slug += '-';
            slug += (char) std::tolower ((unsigned char) c);
            pendingDash = false;
        }
        else
        {
            pendingDash = true;
        }
    }
    return slug;
}

bool writeFile (const fs::path& path, const void* data, size_t size)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (data), (std::streamsize) size);
    return out.good();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quillmere_loops <output folder>\n");
        return 2;
    }

    const fs::path outDir = argv[1];
    std::error_code ec;
    fs::create_directories (outDir, ec);

    // Loops of an earlier run carry other hashes; they must not be embedded too.
    for (const auto& entry : fs::directory_iterator (outDir, ec))
        if (entry.path().extension() == ".wav")
            fs::remove (entry.path(), ec);

    std::string manifest = "[\n";
    const auto& loops = starterLoops();

    for (size_t i = 0; i < loops.size(); ++i)
    {
        const auto& loop = loops[i];
        const auto wav = encodeWav16 (renderLoop (loop, sampleRate), 2, sampleRate, loop.title, "QUILLMERE loop synthesiser");
        const auto fileName = slugOf (loop.title) + "-" + std::to_string (loop.bpm) + "-" + contentHash8 (wav) + ".wav";

        if (! writeFile (outDir / fileName, wav.data(), wav.size()))
        {
            std::fprintf (stderr, "quillmere_loops: cannot write %s\n", (outDir / fileName).c_str());
            return 1;
        }

        manifest += "  { \"title\": \"" + std::string (loop.title) + "\", \"file\": \"" + fileName
                    + "\", \"bpm\": " + std::to_string (loop.bpm) + ", \"beats\": " + std::to_string (loop.beats) + " }"
                    + (i + 1 < loops.size() ? ",\n" : "\n");
    }
    manifest += "]\n";

    if (! writeFile (outDir / "starter-loops.json", manifest.data(), manifest.size()))
    {
        std::fprintf (stderr, "quillmere_loops: cannot write the manifest\n");
        return 1;
    }
    return 0;
}
