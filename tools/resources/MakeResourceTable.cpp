// Generates the lookup of the embedded page files:
//   quillmere_restable <output.cpp> <page folder> [<loop folder>]
// Every file under the page folder (dot-files and dot-folders aside) and every
// .wav file directly in the loop folder becomes one entry, found by the
// resource name made from its file name. The output is rewritten only when it
// would change, so an unchanged page does not recompile anything.

#include "ResourceNames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct Entry
{
    fs::path path;
    std::string fileName;
    std::string resourceName;
    uint64_t size = 0;
    bool atPageRoot = false;
};

bool hidden (const fs::path& p) { return ! p.filename().empty() && p.filename().string()[0] == '.'; }

std::string lower (std::string s)
{
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return s;
}

// Text for a C++ string literal or an assembler string: only printable ASCII
// is written as is.
std::string quoted (const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
            out += std::string ("\\") + (char) c;
        else if (c >= 0x20 && c < 0x7f)
            out += (char) c;
        else
        {
            char buf[8];
            std::snprintf (buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

bool readAll (const fs::path& p, std::string& out)
{
    std::ifstream in (p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return in.good() || in.eof();
}

uint64_t fnv1a (uint64_t h, const std::string& bytes)
{
    for (unsigned char b : bytes)
    {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "quillmere_restable: %s\n", message.c_str());
    return 1;
}

// Every file under the page folder (hidden ones aside) and every .wav file
// directly in the loop folder (when given). Returns an error text or "".
std::string collectEntries (const fs::path& pageDir, const char* loopDir, std::vector<Entry>& entries)
{
    std::error_code ec;
    if (! fs::is_directory (pageDir))
        return "no page folder at " + pageDir.string();

    for (auto it = fs::recursive_directory_iterator (pageDir, ec); it != fs::recursive_directory_iterator(); it.increment (ec))
    {
        if (ec)
            return "cannot read " + pageDir.string() + ": " + ec.message();
        if (hidden (it->path()))
        {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            entries.push_back ({ it->path(), it->path().filename().string(), {}, 0, it->path().parent_path() == pageDir });
    }

    if (loopDir != nullptr)
        for (const auto& f : fs::directory_iterator (loopDir, ec))
            if (f.is_regular_file() && f.path().extension() == ".wav")
                entries.push_back ({ f.path(), f.path().filename().string(), {}, 0, false });
    if (ec)
        return std::string ("cannot read ") + loopDir + ": " + ec.message();

    // The assets first, by name, and the files at the page's root (its markup) last.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) {
        if (a.atPageRoot != b.atPageRoot)
            return b.atPageRoot;
        const auto la = lower (a.fileName), lb = lower (b.fileName);
        return la != lb ? la < lb : a.fileName < b.fileName;
    });
    return {};
}

// Gives each entry its resource name and size, refuses clashes, and folds
// every name and byte into the digest. Returns an error text or "".
std::string nameAndMeasure (std::vector<Entry>& entries, uint64_t& digest)
{
    bool hasMarkup = false;
    std::map<std::string, std::string> byResourceName;
    std::map<std::string, int> byFileName;
    digest = 0xcbf29ce484222325ull;

    for (auto& e : entries)
    {
        e.resourceName = resourceNameOf (e.fileName);
        hasMarkup = hasMarkup || (e.atPageRoot && e.fileName == "plugin.html");

        if (e.resourceName.empty())
            return "no resource name can be made from \"" + e.fileName + "\"";
        if (byFileName[e.fileName]++ > 0)
            return "two files are named \"" + e.fileName + "\"; the page finds files by name alone";
        if (! byResourceName.emplace (e.resourceName, e.fileName).second)
            return "\"" + e.fileName + "\" and \"" + byResourceName[e.resourceName] + "\" give the same resource name";

        std::string bytes;
        if (! readAll (e.path, bytes))
            return "cannot read " + e.path.string();
        if (bytes.size() > 0x7ffffffeu)
            return e.path.string() + " is too large to embed";
        e.size = bytes.size();
        digest = fnv1a (fnv1a (digest, e.fileName), bytes);
    }

    return hasMarkup ? std::string() : std::string ("the page folder has no plugin.html");
}

// The bytes go into read-only data with .incbin, each array followed by one 0 byte.
void writeEmbedding (std::ostream& cpp, const std::vector<Entry>& entries)
{
    cpp << "// The bytes go straight into read-only data with .incbin: a 17 MB initialiser\n"
           "// list would take the compiler minutes and gigabytes. Each array is followed\n"
           "// by one 0 byte that the size does not count.\n"
           "__asm__ (\n"
           "    \".pushsection .rodata.quillmere_resources,\\\"a\\\",@progbits\\n\"\n";

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto sym = "quillmere_resource_" + std::to_string (i);
        cpp << "    \".balign 16\\n\"\n"
            << "    \".globl " << sym << "\\n\"\n"
            << "    \".hidden " << sym << "\\n\"\n"
            << "    \"" << sym << ":\\n\"\n"
            << "    " << quoted (".incbin " + quoted (fs::absolute (entries[i].path).lexically_normal().string()) + "\n") << "\n"
            << "    \".byte 0\\n\"\n";
    }
    cpp << "    \".popsection\\n\");\n\n";

    for (size_t i = 0; i < entries.size(); ++i)
        cpp << "extern \"C\" const char quillmere_resource_" << i << "[];\n";
}

// The two name tables and the two lookups of the generated unit.
void writeLookups (std::ostream& cpp, const std::vector<Entry>& entries)
{
    cpp << "\nnamespace PageResources\n{\n"
           "const int namedResourceListSize = "
        << entries.size() << ";\n\n"
                             "const char* const namedResourceList[] =\n{\n";
    for (const auto& e : entries)
        cpp << "    " << quoted (e.resourceName) << ",\n";
    cpp << "};\n\nconst char* const resourceFileNames[] =\n{\n";
    for (const auto& e : entries)
        cpp << "    " << quoted (e.fileName) << ",\n";
    cpp << "};\n\n"
           "const char* getNamedResource (const char* resourceName, int& dataSizeInBytes)\n{\n"
           "    dataSizeInBytes = 0;\n"
           "    if (resourceName == nullptr)\n"
           "        return nullptr;\n\n"
           "    uint32_t hash = 0;\n"
           "    for (const char* c = resourceName; *c != 0; ++c)\n"
           "        hash = 31u * hash + (uint32_t) (int32_t) (signed char) *c;\n\n"
           "    // The hash only narrows the search: another name may share it.\n"
           "    switch (hash)\n    {\n";

    std::map<uint32_t, std::vector<size_t>> byHash;
    for (size_t i = 0; i < entries.size(); ++i)
        byHash[resourceNameHash (entries[i].resourceName.c_str())].push_back (i);

    for (const auto& [hash, indices] : byHash)
    {
        char hashText[16];
        std::snprintf (hashText, sizeof hashText, "0x%08x", hash);
        cpp << "        case " << hashText << "u:\n";
        for (auto i : indices)
            cpp << "            if (std::strcmp (resourceName, " << quoted (entries[i].resourceName) << ") == 0)\n"
                << "            {\n"
                << "                dataSizeInBytes = " << entries[i].size << ";\n"
                << "                return quillmere_resource_" << i << ";\n"
                << "            }\n";
        cpp << "            break;\n";
    }

    cpp << "        default:\n            break;\n    }\n    return nullptr;\n}\n\n"
           "const char* getNamedResourceFileName (const char* resourceName)\n{\n"
           "    if (resourceName == nullptr)\n"
           "        return nullptr;\n\n"
           "    for (int i = 0; i < namedResourceListSize; ++i)\n"
           "        if (std::strcmp (namedResourceList[i], resourceName) == 0)\n"
           "            return resourceFileNames[i];\n\n"
           "    return nullptr;\n}\n} // namespace PageResources\n";
}

std::string lookupSource (const std::vector<Entry>& entries, uint64_t digest)
{
    std::ostringstream cpp;
    char digestText[32];
    std::snprintf (digestText, sizeof digestText, "%016llx", (unsigned long long) digest);

    cpp << "// Generated by quillmere_restable from the page build; do not edit.\n"
           "// Content digest "
        << digestText << ": a changed file changes this text, so this unit\n"
                         "// is compiled again even though .incbin hides the files from the build system.\n\n"
                         "#include \"page/resources/NamedResources.h\"\n\n"
                         "#include <cstdint>\n#include <cstring>\n\n";
    writeEmbedding (cpp, entries);
    writeLookups (cpp, entries);
    return cpp.str();
}

// Leaves an unchanged file alone, so nothing that includes it is rebuilt.
bool writeIfChanged (const fs::path& output, const std::string& text)
{
    std::string existing;
    if (fs::exists (output) && readAll (output, existing) && existing == text)
        return true;

    std::error_code ec;
    fs::create_directories (output.parent_path(), ec);
    std::ofstream out (output, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf (stderr, "usage: quillmere_restable <output.cpp> <page folder> [<loop folder>]\n");
        return 2;
    }

    const fs::path output = argv[1];
    std::vector<Entry> entries;
    uint64_t digest = 0;

    auto error = collectEntries (argv[2], argc == 4 ? argv[3] : nullptr, entries);
    if (error.empty())
        error = nameAndMeasure (entries, digest);
    if (! error.empty())
        return fail (error);

    return writeIfChanged (output, lookupSource (entries, digest)) ? 0 : fail ("cannot write " + output.string());
}
