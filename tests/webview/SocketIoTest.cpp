/*
 * Tests wire::SendQueue and wire::FrameReceiver over a local stream socket pair, with ends[0] as
 * the side under test and ends[1] as the peer that reads or writes raw bytes. The send queue is
 * driven with an explicit millisecond clock, so stalling is decided by the `now` values the tests
 * pass, not by real time. Its states go from idle to pending while bytes wait, to stalled after
 * too long without progress, and to broken on overflow or a closed peer. The receiver is given a
 * byte budget per call and answers message, later, closed or broken. frameOf builds every frame
 * through wire::encode, so expected byte streams match what the code sends.
 */
#include "editor/webview/SocketIo.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
struct SocketPair
{
    // Both ends can read and write, so one pair serves both the sender tests and the receiver
    // tests.
    SocketPair() { ::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends); }
    ~SocketPair()
    {
        // Ends set to -1 by closePeer are skipped, so no descriptor is closed twice.
        for (int fd : ends)
            if (fd >= 0)
                ::close (fd);
    }

    void closePeer()
    {
        ::close (ends[1]);
        // Marks the peer as closed so the destructor leaves it alone.
        ends[1] = -1;
    }

    // Appends up to limit bytes waiting at the peer's end.
    void readPeer (std::string& into, std::size_t limit)
    {
        char chunk[65536];
        while (limit > 0)
        {
            // MSG_DONTWAIT makes an empty socket return -1 at once instead of blocking, and a
            // closed one returns 0; either ends the loop.
            const auto got = ::recv (ends[1], chunk, std::min (limit, sizeof chunk), MSG_DONTWAIT);
            if (got <= 0)
                return;
            into.append (chunk, std::size_t (got));
            limit -= std::size_t (got);
        }
    }

    std::size_t unreadAt (int fd) const
    {
        // FIONREAD reports bytes still unread at fd; if the ioctl fails, n stays 0.
        int n = 0;
        ::ioctl (fd, FIONREAD, &n);
        return std::size_t (n);
    }

    int ends[2] { -1, -1 };
};

// Each frame is a pageMessage for view 3 whose data is dataBytes copies of 'd', so receivers can
// check view and data as well as text.
std::string frameOf (const std::string& text, std::size_t dataBytes = 0)
{
    wire::Message m;
    m.kind = wire::Kind::pageMessage;
    m.view = 3;
    m.text = text;
    m.data.assign (dataBytes, 'd');
    std::string out;
    wire::encode (m, out);
    return out;
}

using State = wire::SendQueue::State;
} // namespace

TEST (SendQueue, APeerThatReadsNothingNeverBlocksTheSenderAndIsLostOnceStalled)
{
    SocketPair s;
    wire::SendQueue queue;
    std::uint32_t now = 1000;

    // Far more than the socket holds, sent without the peer reading.
    State state = State::idle;
    // Sixteen frames of 512 KiB of data, about 8 MiB in all, are more than the socket buffer takes
    // without a reader.
    for (int i = 0; i < 16; ++i)
        state = queue.send (s.ends[0], frameOf ("big", 512 * 1024), now);

    EXPECT_EQ (state, State::pending);
    EXPECT_GT (queue.pendingBytes(), 0u);

    // Waiting is not yet stalling; waiting past the limit without progress is.
    EXPECT_EQ (queue.flush (s.ends[0], now + wire::SendQueue::stallMs), State::pending);
    EXPECT_EQ (queue.flush (s.ends[0], now + wire::SendQueue::stallMs + 1), State::stalled);
}

TEST (SendQueue, ProgressKeepsASlowPeerAliveAndEverythingArrivesInOrder)
{
    SocketPair s;
    wire::SendQueue queue;
    std::uint32_t now = 0;
    std::string expected;

    for (int i = 0; i < 40; ++i)
    {
        auto frame = frameOf ("n" + std::to_string (i), 64 * 1024);
        expected += frame;
        queue.send (s.ends[0], std::move (frame), now);
    }

    // The peer takes a little now and then, each time just within the stall limit.
    std::string received;
    State state = State::pending;
    while (state != State::idle)
    {
        // Each step moves time by exactly stallMs, the largest gap the first test shows as still
        // pending, so each read must count as progress and restart the wait.
        now += wire::SendQueue::stallMs;
        s.readPeer (received, 100000);
        state = queue.flush (s.ends[0], now);
        ASSERT_TRUE (state == State::pending || state == State::idle) << int (state);
    }
    // Once the queue is idle, the last bytes it wrote are still in the socket and are collected
    // here.
    s.readPeer (received, expected.size());
    EXPECT_EQ (queue.pendingBytes(), 0u);
    EXPECT_TRUE (received == expected) << "bytes lost or out of order";
}

TEST (SendQueue, PassingTheBoundOrAClosedPeerBreaksIt)
{
    {
        SocketPair s;
        wire::SendQueue queue;

        // One frame larger than the bound still goes when nothing waits...
        EXPECT_EQ (queue.send (s.ends[0], frameOf ("huge", wire::SendQueue::maxPendingBytes + (4u << 20)), 0), State::pending);
        // ...but nothing more may pile up behind it.
        EXPECT_EQ (queue.send (s.ends[0], frameOf ("more"), 0), State::broken);
        // Broken is permanent: flushing afterwards does not recover it.
        EXPECT_EQ (queue.flush (s.ends[0], 0), State::broken);
    }
    {
        SocketPair s;
        wire::SendQueue queue;
        // With the peer gone the very first send reports broken.
        s.closePeer();
        EXPECT_EQ (queue.send (s.ends[0], frameOf ("gone"), 0), State::broken);
    }
}

TEST (FrameReceiver, ReadsOneFrameAtATimeAndLeavesTheRestInTheSocket)
{
    SocketPair s;
    const auto stream = frameOf ("first") + frameOf ("second") + frameOf ("third");
    ASSERT_EQ (::send (s.ends[1], stream.data(), stream.size(), 0), ssize_t (stream.size()));

    wire::FrameReceiver receiver;
    wire::Message m;
    std::size_t budget = 1 << 20;

    ASSERT_EQ (receiver.next (s.ends[0], m, budget), wire::FrameReceiver::Result::message);
    EXPECT_EQ (m.text, "first");
    EXPECT_EQ (m.view, 3u);
    // Exactly the second and third frames must still be waiting in the socket.
    EXPECT_EQ (s.unreadAt (s.ends[0]), stream.size() - frameOf ("first").size()) << "read past the first frame";

    ASSERT_EQ (receiver.next (s.ends[0], m, budget), wire::FrameReceiver::Result::message);
    EXPECT_EQ (m.text, "second");
    ASSERT_EQ (receiver.next (s.ends[0], m, budget), wire::FrameReceiver::Result::message);
    EXPECT_EQ (m.text, "third");
    // An open socket with nothing waiting gives later, not closed.
    EXPECT_EQ (receiver.next (s.ends[0], m, budget), wire::FrameReceiver::Result::later);

    s.closePeer();
    EXPECT_EQ (receiver.next (s.ends[0], m, budget), wire::FrameReceiver::Result::closed);
}

TEST (FrameReceiver, ALargeFrameIsReadAcrossTurnsWithinEachTurnsBudget)
{
    SocketPair s;
    const auto frame = frameOf ("large", 150000);
    wire::FrameReceiver receiver;
    wire::Message m;
    std::size_t sent = 0;
    int turns = 0;
    auto result = wire::FrameReceiver::Result::later;

    while (result != wire::FrameReceiver::Result::message)
    {
        if (sent < frame.size())
        {
            const auto n = ::send (s.ends[1], frame.data() + sent, frame.size() - sent, MSG_DONTWAIT);
            sent += n > 0 ? std::size_t (n) : 0;
        }

        // The budget is reset to 20000 bytes each turn, so the more than 150000 bytes of data need
        // at least seven turns.
        std::size_t budget = 20000;
        result = receiver.next (s.ends[0], m, budget);
        ASSERT_NE (result, wire::FrameReceiver::Result::broken);
        ++turns;
    }

    EXPECT_EQ (m.text, "large");
    EXPECT_EQ (m.data.size(), 150000u);
    EXPECT_GE (turns, int (frame.size() / 20000));
}

// A text of megabytes (a loop's WAV file as base64) becomes the message's
// text whole, and the frame behind it still arrives.
TEST (FrameReceiver, ALargeTextArrivesWholeAndWhatFollowsAfterIt)
{
    SocketPair s;
    std::string text (3u << 20, 'b');
    // One differing byte makes a shifted or refilled text fail the comparison.
    text[5] = 'q';
    const auto large = frameOf (text, 7);
    const auto small = frameOf ("after");
    wire::FrameReceiver receiver;
    std::vector<wire::Message> got;
    std::size_t sent = 0;
    const std::string stream = large + small;

    // The turn cap ends the loop if the frames never come, and the size check below then fails.
    for (int turn = 0; got.size() < 2 && turn < 100000; ++turn)
    {
        if (sent < stream.size())
        {
            const auto n = ::send (s.ends[1], stream.data() + sent, stream.size() - sent, MSG_DONTWAIT);
            sent += n > 0 ? std::size_t (n) : 0;
        }
        std::size_t budget = 1 << 20;
        wire::Message m;
        const auto result = receiver.next (s.ends[0], m, budget);
        ASSERT_NE (result, wire::FrameReceiver::Result::broken);
        if (result == wire::FrameReceiver::Result::message)
            got.push_back (std::move (m));
    }

    ASSERT_EQ (got.size(), 2u);
    EXPECT_TRUE (got[0].text == text) << "the large text came out changed";
    EXPECT_EQ (got[0].view, 3u);
    EXPECT_EQ (got[0].data, "ddddddd");
    EXPECT_EQ (got[1].text, "after");
}

TEST (FrameReceiver, AFrameLongerThanAnyAllowedIsBrokenForGood)
{
    SocketPair s;
    const char header[4] = { '\xff', '\xff', '\xff', '\x7f' };
    ASSERT_EQ (::send (s.ends[1], header, 4, 0), 4);
    // A good frame follows the bad header, so the second call shows the receiver does not resume
    // on it.
    const auto good = frameOf ("after");
    ::send (s.ends[1], good.data(), good.size(), 0);

    wire::FrameReceiver receiver;
    wire::Message m;
    std::size_t budget = 1 << 20;
    EXPECT_EQ (receiver.next (s.ends[0], m, budget), wire::FrameReceiver::Result::broken);
    EXPECT_EQ (receiver.next (s.ends[0], m, budget), wire::FrameReceiver::Result::broken);
}
