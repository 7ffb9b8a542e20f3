// Writes the engine's parameter table as JSON, so the page's tests can check
// that the page keeps the same ids, order, defaults and choice counts.
//
//   quillmere_dump_param_table <output.json>
#include "engine/ParameterTable.h"
#include "JsonFileTool.h"

#include <cstdio>

int main (int argc, char** argv)
{
    return writeJsonFile (argc, argv, [] (std::FILE* out) {
        std::fprintf (out, "{\"params\":[\n");
        for (int i = 0; i < parameterCount; ++i)
        {
            // %.17g reads back as the same double.
            std::fprintf (out, "{\"id\":\"%s\",\"choices\":%d,\"default\":%.17g}%s\n",
                          parameterIds[i], getChoiceCount (i), getDefaultValue (i),
                          i + 1 < parameterCount ? "," : "");
        }
        std::fprintf (out, "]}\n");
    });
}
