#pragma once

// Reading and writing the helper's socket without ever blocking the caller.
// Plain C++: the plug-in side and its tests use it without JUCE.

#include "WireProtocol.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace wire
{

// Bytes for a non-blocking socket: what the socket takes is written at once,
// the rest waits here for the next flush. A peer that takes nothing for
// stallMs while bytes wait, or lets more than maxPendingBytes pile up, counts
// as lost.
class SendQueue
{
public:
    enum class State
    {
        idle,    // everything written
        pending, // bytes wait for the socket
        stalled, // bytes waited stallMs without the peer taking any
        broken   // the socket failed or the bound was passed
    };

    static constexpr std::size_t maxPendingBytes = 64u * 1024u * 1024u;
    static constexpr std::uint32_t stallMs = 5000;

    // Queues one whole frame and writes what the socket takes. Any one frame
    // is taken when nothing waits, so a large answer still goes out whole.
    State send (int fd, std::string&& frame, std::uint32_t nowMs);

    // Writes what the socket takes now.
    State flush (int fd, std::uint32_t nowMs);

    std::size_t pendingBytes() const { return total; }

private:
    std::deque<std::string> chunks;
    std::size_t headOffset = 0;
    std::size_t total = 0;
    std::uint32_t lastProgressMs = 0;
    bool failed = false;
};

// Cuts frames out of a non-blocking socket, reading only up to the end of the
// frame being read: bytes of later frames stay in the socket, which then stays
// readable, so the event loop calls again once the caller has yielded.
class FrameReceiver
{
public:
    enum class Result
    {
        message, // one whole message is in `message`
        later,   // nothing whole yet, or the byte budget is spent
        closed,  // the peer closed the socket
        broken   // a malformed frame or a socket error
    };

    // Reads at most byteBudget bytes (lowered by what was read).
    Result next (int fd, Message& message, std::size_t& byteBudget);

private:
    unsigned char header[4] {};
    std::size_t headerHave = 0;
    std::size_t bodySize = 0;
    std::string body;
    bool isBroken = false;
};

} // namespace wire
