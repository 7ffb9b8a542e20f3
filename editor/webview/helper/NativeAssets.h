#pragma once

// What the helper's native drawing is built from, embedded when the helper is
// built with the page: the scene script (page/src/native/, bundled) and the
// page's monospaced font in the two weights the pictures' texts use (the
// screen's name plate the heavier). Empty when the helper was built without
// the page: it then draws nothing itself.

#include <cstddef>

namespace nativeAssets
{
struct Bytes
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

Bytes sceneScript();
Bytes monoFont();       // IBM Plex Mono 400, Latin
Bytes monoMediumFont(); // IBM Plex Mono 500, Latin
} // namespace nativeAssets
