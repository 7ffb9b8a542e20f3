#pragma once

#include <memory>
#include <vector>

// Prepared loops that were replaced while a block on the audio thread may
// still hold them. The audio thread only ever takes the loop installed now,
// so a replaced one that nothing else holds can never be taken again: it is
// freed here, on the thread that replaced it, and never by the audio thread.
// One thread at a time (the message thread, under the processor's audition
// lock).
class RetiredLoops
{
public:
    // Frees the loop at once unless a block still holds it.
    void retire (std::shared_ptr<const void> loop);

    // Frees every loop no block holds any more; true while some are still held.
    bool release();

    bool empty() const { return held.empty(); }

private:
    std::vector<std::shared_ptr<const void>> held;
};
