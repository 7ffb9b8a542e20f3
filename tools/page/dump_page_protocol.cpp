// Writes the native side's page protocol as JSON, so the page's tests can
// check that both sides name the same events, message types and fields.
//
//   quillmere_dump_page_protocol <output.json>
#include "editor/bridge/PageProtocol.h"
#include "JsonFileTool.h"

#include <cstdio>
#include <cstring>

namespace
{
// Turns a space-separated list into a JSON array of strings: "a  b" gives ["a","b"], an empty list
// gives [], and runs of spaces between names are skipped. A leading space would give an empty
// first name, since strcspn then returns 0.
void writeFields (std::FILE* out, const char* fields)
{
    std::fputc ('[', out);
    bool first = true;
    for (const char* p = fields; *p != '\0';)
    {
        const size_t length = std::strcspn (p, " ");
        std::fprintf (out, "%s\"%.*s\"", first ? "" : ",", int (length), p);
        first = false;
        p += length;
        while (*p == ' ')
            ++p;
    }
    std::fputc (']', out);
}
} // namespace

int main (int argc, char** argv)
{
    return writeJsonFile (argc, argv, [] (std::FILE* out) {
        using namespace pageProtocol;
        std::fprintf (out, "{\"events\":{\"page\":\"%s\",\"frame\":\"%s\",\"restore\":\"%s\",\"presets\":\"%s\","
                           "\"loopError\":\"%s\",\"droppedFile\":\"%s\",\"presetResult\":\"%s\"},\n\"messages\":{\n",
                      pageEvent, frameEvent, restoreEvent, presetsEvent, loopErrorEvent, droppedFileEvent, presetResultEvent);
        for (int i = 0; i < messageCount; ++i)
        {
            // Each message type becomes a key whose value is its field array. Every entry but the
            // last ends with a comma, so the object stays valid JSON.
            std::fprintf (out, "\"%s\":", messages[i].type);
            writeFields (out, messages[i].fields);
            std::fprintf (out, "%s\n", i + 1 < messageCount ? "," : "");
        }
        std::fprintf (out, "},\n\"limits\":{\"loopFileBytes\":%lld,\"presetListBytes\":%lld}}\n",
                      limits::loopFileBytes, limits::presetListBytes);
    });
}
