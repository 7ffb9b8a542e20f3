#pragma once

#include <cstdlib>
#include <stdlib.h>
#include <string>

// A fresh empty folder under the temporary folder, made with mkdtemp so that
// test processes running side by side never share one. Empty on failure.
inline std::string makeTempFolder (const char* prefix)
{
    const char* base = std::getenv ("TMPDIR");
    std::string path = base != nullptr && *base != '\0' ? base : "/tmp";
    path += "/";
    path += prefix;
    path += "XXXXXX";
    return ::mkdtemp (path.data()) != nullptr ? path : std::string();
}
