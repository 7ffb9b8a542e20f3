#include "RemoteFetch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// Cancels the stream when the time for the exchange is up. A blocking read
// cannot be interrupted otherwise, and a service that trickles a few bytes a
// second never trips the connection's own time-out.
class Deadline
{
public:
    Deadline (juce::WebInputStream& stream, int milliseconds)
        : watcher ([this, &stream, milliseconds] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! wake.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return finished; }))
              {
                  expired = true;
                  stream.cancel();
              }
          })
    {
    }

    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_one();
        watcher.join();
    }

    bool hasExpired() const { return expired.load(); }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::atomic<bool> expired { false };
    std::thread watcher; // last: it starts once the members above exist
};

bool isWebAddress (const juce::String& url)
{
    return url.startsWithIgnoreCase ("http://") || url.startsWithIgnoreCase ("https://");
}
} // namespace

std::optional<WebResource> fetchRemote (const juce::String& url, const juce::String& mimeType,
                                        const RemoteServices& remote)
{
    // Only the web: a file:// base would serve the disk to the page.
    if (! isWebAddress (url))
        return std::nullopt;

    // Without parsing, the query reaches the service exactly as the page wrote it.
    juce::WebInputStream stream (juce::URL::createWithoutParsing (url), false);
    stream.withConnectionTimeout (remote.connectionTimeoutMs)
        .withNumRedirectsToFollow (remote.maxRedirects);

    std::vector<std::byte> body;
    int64_t expected = -1;
    bool complete = false;
    int status = 0;

    {
        Deadline deadline (stream, remote.maxTotalMs);

        if (! stream.connect (nullptr) || stream.isError() || deadline.hasExpired())
            return std::nullopt;

        status = stream.getStatusCode();
        expected = stream.getTotalLength();
        if (status < 100 || status > 599 || expected > remote.maxBodyBytes)
            return std::nullopt;
        if (expected > 0)
            body.reserve ((size_t) expected);

        constexpr int chunkSize = 64 * 1024;
        juce::HeapBlock<char> chunk (chunkSize);

        for (;;)
        {
            const int n = stream.read (chunk.get(), chunkSize);
            if (deadline.hasExpired() || stream.isError())
                break;
            if (n <= 0)
            {
                complete = true;
                break;
            }
            if ((int64_t) body.size() + n > remote.maxBodyBytes)
                break;
            const auto* bytes = reinterpret_cast<const std::byte*> (chunk.get());
            body.insert (body.end(), bytes, bytes + n);
        }
    }

    if (! complete || (expected >= 0 && (int64_t) body.size() != expected))
        return std::nullopt;

    return WebResource { std::move (body), mimeType, status };
}
