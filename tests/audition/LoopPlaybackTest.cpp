// The audio thread's side of audition: which blocks take the installed loop,
// and how the read position moves through it.
#include "LoopFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Holds the install lock as the message thread does while it installs.
struct BusyAudition : Audition
{
    void holdLock() { loopLock.enter(); }
    void releaseLock() { loopLock.exit(); }
};

std::shared_ptr<Audition::LoopPlay> rampLoop (int length, float gain)
{
    auto loop = std::make_shared<Audition::LoopPlay>();
    loop->audio.setSize (2, length);
    for (int k = 0; k < length; ++k)
    {
        loop->audio.setSample (0, k, static_cast<float> (k + 1));
        loop->audio.setSample (1, k, -static_cast<float> (k + 1));
    }
    loop->gain = gain;
    return loop;
}

// The left samples of the next block of `count`, or nothing when the block
// takes no loop.
std::vector<float> nextBlock (Audition& a, int count)
{
    const auto loop = a.takeLoopForBlock();
    if (loop == nullptr)
        return {};
    std::vector<float> left (static_cast<size_t> (count)), right (left.size());
    a.readLoop (*loop, left.data(), right.data(), count);
    for (size_t k = 0; k < left.size(); ++k)
        EXPECT_EQ (right[k], -left[k]) << k;
    return left;
}
} // namespace

TEST (LoopPlayback, TheLoopPlaysAtItsGainAndWraps)
{
    Audition a;
    a.installLoopPlay (rampLoop (10, 0.5f));
    EXPECT_TRUE (nextBlock (a, 4).empty()) << "not playing";

    a.loopPlaying.store (1);
    EXPECT_EQ (nextBlock (a, 4), (std::vector<float> { 0.5f, 1.0f, 1.5f, 2.0f }));
    EXPECT_EQ (nextBlock (a, 8), (std::vector<float> { 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 0.5f, 1.0f }));
    EXPECT_EQ (a.readPosition(), 2.0);

    // A shorter loop installed later restarts at 0 once the position is past
    // it; a longer one goes on from the position.
    a.installLoopPlay (rampLoop (2, 1.0f));
    EXPECT_EQ (nextBlock (a, 3), (std::vector<float> { 1.0f, 2.0f, 1.0f }));
    a.installLoopPlay (rampLoop (100, 1.0f));
    EXPECT_EQ (nextBlock (a, 2), (std::vector<float> { 2.0f, 3.0f }));

    // "stop" keeps the position; rewinding (a new host rate) starts again.
    a.loopPlaying.store (0);
    EXPECT_TRUE (nextBlock (a, 4).empty());
    a.loopPlaying.store (1);
    EXPECT_EQ (nextBlock (a, 1), (std::vector<float> { 4.0f }));
    a.rewind();
    EXPECT_EQ (nextBlock (a, 1), (std::vector<float> { 1.0f }));
}

TEST (LoopPlayback, ABusyLockOrAnEmptyLoopLeavesTheBlockToTheHost)
{
    BusyAudition a;
    a.loopPlaying.store (1);
    EXPECT_TRUE (nextBlock (a, 4).empty()) << "nothing installed";

    a.installLoopPlay (rampLoop (10, 1.0f));
    nextBlock (a, 3);
    a.holdLock();
    EXPECT_TRUE (nextBlock (a, 4).empty());
    a.releaseLock();
    EXPECT_EQ (a.readPosition(), 3.0) << "the loop stands still while the lock is busy";

    a.installLoopPlay (std::make_shared<Audition::LoopPlay>());
    EXPECT_TRUE (nextBlock (a, 4).empty()) << "no samples";
    auto mono = rampLoop (10, 1.0f);
    mono->audio.setSize (1, 10, true);
    a.installLoopPlay (mono);
    EXPECT_TRUE (nextBlock (a, 4).empty()) << "one channel";
}
