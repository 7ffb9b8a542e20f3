/*
 * Runs the fixture server's own thread. It accepts one connection at a time on a loopback port the
 * system picks. For each connection it reads the request head, records the target under the lock
 * and asks the handler for a reply. It then writes that reply, shaped by the reply's fields, and
 * closes. The destructor flags the thread to exit and closes the listener so the blocked accept
 * returns, then waits up to five seconds.
 */
#include "FixtureServer.h"

FixtureServer::FixtureServer (Handler h) : juce::Thread ("fixture service"), handler (std::move (h))
{
    // Port 0 lets the system choose a free port, which port() reads back.
    listener.createListener (0, "127.0.0.1");
    startThread();
}

FixtureServer::~FixtureServer()
{
    signalThreadShouldExit();
    listener.close(); // wakes the blocked accept
    stopThread (5000);
}

std::vector<juce::String> FixtureServer::targets() const
{
    const juce::ScopedLock sl (lock);
    return seen;
}

void FixtureServer::run()
{
    while (! threadShouldExit())
    {
        // A null client comes from the listener being closed during shutdown, so the thread ends
        // there.
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr || threadShouldExit())
            return;
        answer (*client);
    }
}

void FixtureServer::answer (juce::StreamingSocket& client)
{
    // Read the head of the request, bounded in size and time.
    juce::MemoryOutputStream head;
    char buf[1024];
    // Reading stops at the blank line that ends the head, or once 16384 bytes are held. A peer
    // idle for 2 s, or one that closes, gets no reply.
    while (head.getDataSize() < 16384 && ! head.toString().contains ("\r\n\r\n"))
    {
        if (client.waitUntilReady (true, 2000) != 1)
            return;
        const int n = client.read (buf, sizeof buf, false);
        if (n <= 0)
            return;
        head.write (buf, (size_t) n);
    }

    const auto requestLine = head.toString().upToFirstOccurrenceOf ("\r\n", false, false);
    // For "GET /a/b HTTP/1.1" this takes "/a/b", the text between the first and the last space.
    const auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
    {
        const juce::ScopedLock sl (lock);
        seen.push_back (target);
    }

    const auto reply = handler (target);
    const auto body = reply.body.toStdString();
    // With a 10-byte body and sendBytes 4, only 4 bytes go out while Content-Length may still say
    // 10.
    const size_t toSend = reply.sendBytes < 0 ? body.size() : std::min (body.size(), (size_t) reply.sendBytes);

    juce::String response;
    response << "HTTP/1.1 " << reply.status << " Fixture\r\n"
             << "Connection: close\r\n"
             << reply.extraHeaders;
    if (reply.declaredLength != -2)
        response << "Content-Length: " << (reply.declaredLength >= 0 ? reply.declaredLength : (juce::int64) body.size()) << "\r\n";
    response << "\r\n";

    client.write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
    // The body is sent in two halves so stallMs can pause in the middle: with toSend 7, it sends 3
    // bytes, waits, then sends 4.
    const size_t half = toSend / 2;
    client.write (body.data(), (int) half);
    if (reply.stallMs > 0)
        wait (reply.stallMs); // returns early when the server is shut down
    client.write (body.data() + half, (int) (toSend - half));
    client.close();
}
