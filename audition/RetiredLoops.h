#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Prepared loops that were replaced while a block on the audio thread may
// still hold them. The audio thread only ever takes the loop installed now,
// so a replaced one can never be taken again: once nothing but this list
// holds it, a thread of its own frees it. The audio thread never frees one.
// The thread starts with the first loop a block still held; the destructor
// frees what is left and joins it (no block may run by then).
class RetiredLoops
{
public:
    RetiredLoops() = default;
    ~RetiredLoops();

    // Any thread but the audio thread. Frees the loop at once when nothing
    // else holds it.
    void retire (std::shared_ptr<const void> loop);

    // How many replaced loops still wait for a block to let go of them.
    std::size_t waiting() const;

    RetiredLoops (const RetiredLoops&) = delete;
    RetiredLoops& operator= (const RetiredLoops&) = delete;

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<const void>> held; // under mutex
    bool stopping = false;                         // under mutex
    std::thread thread;                            // started under mutex
};
