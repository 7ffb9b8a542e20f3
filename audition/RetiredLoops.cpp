#include "audition/RetiredLoops.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace
{
// How often a loop a block still holds is looked at again: a block lasts a
// few milliseconds.
constexpr auto lookAgain = std::chrono::milliseconds (5);
} // namespace

RetiredLoops::~RetiredLoops()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void RetiredLoops::retire (std::shared_ptr<const void> loop)
{
    if (loop == nullptr || loop.use_count() == 1)
        return; // the last reference goes here

    const std::lock_guard<std::mutex> lock (mutex);
    held.push_back (std::move (loop));
    if (! thread.joinable())
    {
        try
        {
            thread = std::thread ([this] { run(); });
        }
        catch (const std::system_error&)
        {
            // Without the thread the loop waits for the destructor.
        }
    }
    wake.notify_one();
}

std::size_t RetiredLoops::waiting() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return held.size();
}

void RetiredLoops::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    while (! stopping)
    {
        if (held.empty())
            wake.wait (lock, [this] { return stopping || ! held.empty(); });
        else
            wake.wait_for (lock, lookAgain, [this] { return stopping; });

        // A count of one is this list's own reference: nothing can take the
        // loop again, so it is freed, outside the lock.
        const auto free = std::stable_partition (held.begin(), held.end(), [] (const auto& loop) { return loop.use_count() > 1; });
        std::vector<std::shared_ptr<const void>> done (std::make_move_iterator (free), std::make_move_iterator (held.end()));
        held.erase (free, held.end());
        lock.unlock();
        done.clear();
        lock.lock();
    }
}
