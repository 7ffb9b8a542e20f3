#pragma once

// What the helper's native drawing is built from, embedded when the helper is
// built with the page: the scene script (page/src/native/, bundled) and the
// page's monospaced font, which the pictures' texts use. Empty when the
// helper was built without the page: it then draws nothing itself.

#include <cstddef>

namespace nativeAssets
{
struct Bytes
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

Bytes sceneScript();
Bytes monoFont(); // IBM Plex Mono 400, Latin
} // namespace nativeAssets
