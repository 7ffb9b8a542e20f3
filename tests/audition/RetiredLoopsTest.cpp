#include "audition/RetiredLoops.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// A loop whose deleter records the thread that freed it.
std::shared_ptr<const void> loopFreedOn (std::atomic<std::thread::id>& freer)
{
    return std::shared_ptr<const int> (new int (1), [&freer] (const int* p) {
        freer = std::this_thread::get_id();
        delete p;
    });
}
} // namespace

TEST (RetiredLoops, ALoopNothingHoldsIsFreedAtOnce)
{
    std::atomic<std::thread::id> freer {};
    RetiredLoops retired;
    retired.retire (loopFreedOn (freer));
    EXPECT_EQ (freer.load(), std::this_thread::get_id());
    EXPECT_EQ (retired.waiting(), 0u);
}

// The block's reference is the last but the list's: letting go of it frees
// nothing on the block's thread.
TEST (RetiredLoops, AHeldLoopIsFreedByItsOwnThreadOnceLetGo)
{
    std::atomic<std::thread::id> freer {};
    RetiredLoops retired;
    auto heldByABlock = loopFreedOn (freer);
    retired.retire (std::shared_ptr<const void> (heldByABlock));
    EXPECT_EQ (retired.waiting(), 1u);

    std::thread block ([held = std::move (heldByABlock)]() mutable { held.reset(); });
    const auto blockThread = block.get_id();
    block.join();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (hangGuardMs);
    while (retired.waiting() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (retired.waiting(), 0u);
    EXPECT_NE (freer.load(), blockThread);
    EXPECT_NE (freer.load(), std::this_thread::get_id());
}

TEST (RetiredLoops, WhatIsLeftGoesWithTheList)
{
    std::atomic<std::thread::id> freer {};
    std::shared_ptr<const void> stillHeld = loopFreedOn (freer);
    {
        RetiredLoops retired;
        retired.retire (std::shared_ptr<const void> (stillHeld));
    }
    // The list let go of its reference; the one outside keeps the loop.
    EXPECT_EQ (freer.load(), std::thread::id());
    stillHeld.reset();
    EXPECT_EQ (freer.load(), std::this_thread::get_id());
}
