#include "audition/RetiredLoops.h"

#include <algorithm>

void RetiredLoops::retire (std::shared_ptr<const void> loop)
{
    if (loop != nullptr && loop.use_count() > 1)
        held.push_back (std::move (loop));
    // Otherwise the last reference goes here.
}

bool RetiredLoops::release()
{
    // A count of one is this list's own reference: dropping it frees the loop.
    held.erase (std::remove_if (held.begin(), held.end(), [] (const auto& loop) { return loop.use_count() == 1; }),
                held.end());
    return ! held.empty();
}
