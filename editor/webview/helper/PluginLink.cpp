/*
 * Holds the one socket to the plug-in in file-level state. On each readable event, incoming bytes
 * are drained into a frame reader, and each complete message goes to the callback given to open.
 * Outgoing messages are encoded onto a queue, which flush sends as far as the socket allows,
 * arming a one-shot write watch for the rest. End of stream, a socket error or a broken frame
 * calls stop, which only sets the closing flag; the loop's owner checks isClosing, and close
 * releases the descriptor last.
 */
#include "PluginLink.h"

#include <glib-unix.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace
{
struct Link
{
    int fd = -1;
    wire::FrameReader reader;
    std::string outgoing;
    // Zero when no write watch is armed; this keeps flush from arming a second watch.
    guint writeWatch = 0;
    // Once set, post drops every message; nothing here clears the flag.
    bool closing = false;
    std::function<void (wire::Message&)> onMessage;
};

Link state;

gboolean flushOutgoing (gint, GIOCondition, gpointer);

void flush()
{
    while (! state.outgoing.empty())
    {
        const ssize_t sent = ::send (state.fd, state.outgoing.data(), state.outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent > 0)
        {
            // A partial send leaves the unsent rest at the front of the queue, so messages keep
            // their order.
            state.outgoing.erase (0, std::size_t (sent));
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (state.writeWatch == 0)
                state.writeWatch = g_unix_fd_add (state.fd, G_IO_OUT, flushOutgoing, nullptr);
            return;
        }

        // Any other result, including a send of zero bytes, ends the link.
        pluginLink::stop();
        return;
    }
}

gboolean flushOutgoing (gint, GIOCondition, gpointer)
{
    // Cleared before flushing so that a socket that is still full can arm a fresh watch.
    state.writeWatch = 0;
    flush();
    return G_SOURCE_REMOVE;
}

gboolean onReadable (gint fd, GIOCondition, gpointer)
{
    char chunk[65536];

    for (;;)
    {
        const ssize_t got = ::recv (fd, chunk, sizeof chunk, MSG_DONTWAIT);

        if (got > 0)
        {
            state.reader.append (chunk, std::size_t (got));
            continue;
        }

        if (got < 0 && errno == EINTR)
            continue;

        // The socket is drained until it would block, and only then are the buffered frames
        // parsed.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        // End of stream or a socket error: the plug-in is gone.
        pluginLink::stop();
        return G_SOURCE_REMOVE;
    }

    wire::Message m;

    for (;;)
    {
        const auto result = state.reader.next (m);

        if (result == wire::FrameReader::Result::needMore)
            break;

        if (result == wire::FrameReader::Result::broken)
        {
            pluginLink::stop();
            return G_SOURCE_REMOVE;
        }

        // Messages that came before a broken frame in the same read are still delivered.
        state.onMessage (m);
    }

    return G_SOURCE_CONTINUE;
}
} // namespace

namespace pluginLink
{
void open (int fd, std::function<void (wire::Message&)> onMessage)
{
    state.fd = fd;
    state.onMessage = std::move (onMessage);
    g_unix_fd_add (fd, GIOCondition (G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, nullptr);
}

bool isClosing()
{
    return state.closing;
}

// The main loop runs until this is set; a stop can then never be lost, even
// one that comes before the loop first runs.
void stop()
{
    state.closing = true;
}

void post (const wire::Message& message)
{
    if (state.closing)
        return;

    if (wire::encode (message, state.outgoing))
        flush();
}

void post (wire::Kind kind, std::uint32_t view, std::uint32_t id, std::string text)
{
    wire::Message m;
    m.kind = kind;
    m.view = view;
    m.id = id;
    m.text = std::move (text);
    post (m);
}

void close()
{
    if (state.fd >= 0)
        ::close (state.fd);
    state.fd = -1;
}
} // namespace pluginLink
