/*
 * Moves framed messages over a non-blocking socket. SendQueue appends each frame to a deque and
 * sends from its head, tracking the offset into the head and the total bytes waiting; a failure
 * sticks, so every later call reports broken. FrameReceiver reads a four-byte little-endian
 * length, then that many body bytes, and decodes the body once it is complete, carrying partial
 * state from one call to the next.
 */
#include "SocketIo.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace wire
{

SendQueue::State SendQueue::send (int fd, std::string&& frame, std::uint32_t nowMs)
{
    if (failed)
        return State::broken;

    // The cap applies only when something already waits, so one frame larger than maxPendingBytes
    // still enters an empty queue; with 60 MB waiting, a 5 MB frame breaks the queue.
    if (total != 0 && total + frame.size() > maxPendingBytes)
    {
        failed = true;
        return State::broken;
    }

    // The stall clock starts when the queue leaves empty, so idle time before this frame does not
    // count.
    if (total == 0)
        lastProgressMs = nowMs;

    total += frame.size();
    chunks.push_back (std::move (frame));
    return flush (fd, nowMs);
}

SendQueue::State SendQueue::flush (int fd, std::uint32_t nowMs)
{
    if (failed)
        return State::broken;

    while (! chunks.empty())
    {
        const auto& head = chunks.front();
        // MSG_NOSIGNAL turns a closed peer into an error return rather than SIGPIPE.
        const ssize_t sent = ::send (fd, head.data() + headOffset, head.size() - headOffset, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent > 0)
        {
            lastProgressMs = nowMs;
            headOffset += std::size_t (sent);
            total -= std::size_t (sent);

            if (headOffset == head.size())
            {
                chunks.pop_front();
                headOffset = 0;
            }
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::uint32_t (nowMs - lastProgressMs) > stallMs ? State::stalled : State::pending;

        failed = true;
        return State::broken;
    }

    return State::idle;
}

FrameReceiver::Result FrameReceiver::next (int fd, Message& message, std::size_t& byteBudget)
{
    if (isBroken)
        return Result::broken;

    char chunk[65536];

    for (;;)
    {
        const bool inHeader = headerHave < sizeof header;
        const std::size_t wanted = inHeader ? sizeof header - headerHave : bodySize - body.size();

        // Also reached at once for a zero-length body.
        if (! inHeader && wanted == 0)
        {
            // A large body becomes the message's text in place, not a copy.
            const bool ok = bodySize >= FrameReader::takeWholeBytes ? decodeBodyTakingText (body, 0, bodySize, message)
                                                                    : decodeBody (body, message);
            headerHave = 0;

            // A large body's memory goes with it; small ones keep theirs for the next.
            if (body.capacity() > (1u << 20))
                std::string().swap (body);
            else
                body.clear();

            if (! ok)
            {
                isBroken = true;
                return Result::broken;
            }

            return Result::message;
        }

        // A spent budget yields even when the socket holds more.
        if (byteBudget == 0)
            return Result::later;

        const std::size_t ask = std::min ({ wanted, sizeof chunk, byteBudget });
        const ssize_t got = ::recv (fd, inHeader ? reinterpret_cast<char*> (header) + headerHave : chunk, ask, MSG_DONTWAIT);

        if (got == 0)
            return Result::closed;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Result::later;
            return Result::closed;
        }

        byteBudget -= std::size_t (got);

        if (inHeader)
        {
            headerHave += std::size_t (got);

            if (headerHave == sizeof header)
            {
                // Little-endian: bytes 10 00 01 00 give 16 + 65536 = 65552.
                bodySize = std::size_t (header[0]) | (std::size_t (header[1]) << 8) | (std::size_t (header[2]) << 16)
                           | (std::size_t (header[3]) << 24);

                // Checked before any reserve, so an oversized length allocates nothing.
                if (bodySize > maxFrameBytes)
                {
                    isBroken = true;
                    return Result::broken;
                }

                // Room for the whole body at once, not at every doubling.
                if (bodySize <= FrameReader::maxReserveBytes)
                    body.reserve (bodySize);
            }
        }
        else
        {
            body.append (chunk, std::size_t (got));
        }
    }
}

} // namespace wire
