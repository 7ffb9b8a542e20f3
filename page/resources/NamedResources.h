#pragma once

// The page's files compiled into the program: its markup, script, stylesheet,
// fonts, logo and starter loops. The definitions are generated at build time
// from the page build by tools/resources (quillmere_restable).
namespace PageResources
{
// Resource names: the file name with '.' made '_' and every character other
// than an ASCII letter, digit or '_' dropped ("plugin.html" -> "plugin_html").
extern const char* const namedResourceList[];

// The files' own names, in the same order as namedResourceList.
extern const char* const resourceFileNames[];

extern const int namedResourceListSize;

// The bytes of the entry with this resource name (exact, case-sensitive) and
// their count, which leaves out the 0 byte that follows every array. Null and
// a size of 0 for a null, empty or unknown name.
const char* getNamedResource (const char* resourceName, int& dataSizeInBytes);

// The file name of the entry with this resource name; null when there is none.
const char* getNamedResourceFileName (const char* resourceName);
} // namespace PageResources
