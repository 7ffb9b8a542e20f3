// A helper built without the page draws no pictures itself: the page does.
#include "NativeAssets.h"

namespace nativeAssets
{
Bytes sceneScript()
{
    return {};
}

Bytes monoFont()
{
    return {};
}
} // namespace nativeAssets
