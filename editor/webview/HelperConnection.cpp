#include "HelperConnection.h"

#include "ChildReaper.h"
#include "FieldLog.h"
#include "X11Support.h"
#include "WebBrowserView.h"

#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace
{
constexpr const char* helperName = "quillmere-webview";

// A helper that takes longer than this to close a view is treated as hung.
constexpr int closeWaitMs = 2000;

// A helper that outlives its closed socket by this much is stuck.
constexpr int helperExitWaitMs = 10000;

// A send that blocks this long means the helper stopped reading.
constexpr int sendTimeoutSeconds = 5;

// Bytes read from the helper in one turn of the message loop.
constexpr std::size_t maxReadPerTurn = 1 << 20;

std::weak_ptr<HelperConnection>& running()
{
    static std::weak_ptr<HelperConnection> connection;
    return connection;
}

juce::File& helperOverride()
{
    static juce::File file;
    return file;
}

} // namespace

juce::File HelperConnection::getDefaultHelperFile()
{
    Dl_info info {};

    if (::dladdr (reinterpret_cast<void*> (&HelperConnection::getDefaultHelperFile), &info) == 0 || info.dli_fname == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (info.dli_fname)).getSiblingFile (helperName);
}

void HelperConnection::setHelperFileForTesting (const juce::File& file)
{
    helperOverride() = file;
}

juce::String HelperConnection::queryRuntimeVersion (int& failureCode)
{
    // Only an answer is kept: a helper missing now may be installed later.
    static juce::String known;

    if (known.isNotEmpty())
        return known;

    const auto helperFile = helperOverride() != juce::File() ? helperOverride() : getDefaultHelperFile();
    const auto path = helperFile.getFullPathName().toStdString();
    int out[2];

    if (! helperFile.existsAsFile())
    {
        failureCode = ENOENT;
        return {};
    }

    if (::pipe2 (out, O_CLOEXEC) != 0)
    {
        failureCode = errno;
        return {};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    std::vector<char*> argv { const_cast<char*> (path.c_str()), const_cast<char*> ("--version"), nullptr };
    pid_t child = 0;
    const int spawnError = ::posix_spawn (&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (out[1]);

    if (spawnError != 0)
    {
        ::close (out[0]);
        failureCode = spawnError;
        return {};
    }

    // Loading the libraries takes a moment; a helper that takes far longer is ended.
    std::string text;
    char chunk[64];
    const auto until = juce::Time::getMillisecondCounter() + 3000;

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        pollfd p { out[0], POLLIN, 0 };

        if (now >= until || ::poll (&p, 1, int (until - now)) <= 0)
            break;

        const auto got = ::read (out[0], chunk, sizeof chunk);

        if (got > 0 && text.size() < 64)
            text.append (chunk, std::size_t (got));
        else if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }

    ::close (out[0]);
    int status = 0;

    while (::waitpid (child, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() >= until)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            break;
        }

        juce::Thread::sleep (5);
    }

    const auto version = juce::String (text).trim();

    if (WIFEXITED (status) && WEXITSTATUS (status) == 0 && version.containsOnly ("0123456789.") && version.isNotEmpty())
        return known = version;

    failureCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return {};
}

int HelperConnection::getRunningProcessId()
{
    auto connection = running().lock();
    return connection != nullptr ? connection->pid : 0;
}

std::shared_ptr<HelperConnection> HelperConnection::acquire (const juce::File& dataFolder, juce::String& whyNot)
{
    if (auto existing = running().lock(); existing != nullptr && existing->isAlive())
    {
        // A helper that died since the loop last looked is noticed now, so
        // the new view gets a new helper rather than a dead one.
        pollfd p { existing->fd, 0, 0 };

        if (::poll (&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0)
            existing->loseConnection();
        else
            return existing;
    }

    if (! hasXDisplay())
    {
        whyNot = "no X display";
        return nullptr;
    }

    auto helperFile = helperOverride() != juce::File() ? helperOverride() : getDefaultHelperFile();
    std::shared_ptr<HelperConnection> connection (new HelperConnection());

    if (! connection->start (helperFile, dataFolder, whyNot))
        return nullptr;

    running() = connection;
    return connection;
}

bool HelperConnection::start (const juce::File& helperFile, const juce::File& dataFolder, juce::String& whyNot)
{
    if (! helperFile.existsAsFile())
    {
        whyNot = "the web view helper is missing: " + helperFile.getFullPathName();
        return false;
    }

    int ends[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        whyNot = "no socket for the web view helper (errno " + juce::String (errno) + ")";
        return false;
    }

    // The child sees its end as fd 3; dup2 clears close-on-exec on the copy.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], 3);

    // Nothing else of the host's may reach the helper or the web processes it
    // starts: they would keep the host's own pipes and sockets open.
    posix_spawn_file_actions_addclosefrom_np (&actions, 4);

    const auto path = helperFile.getFullPathName().toStdString();
    const auto folder = dataFolder.getFullPathName().toStdString();
    std::string fdArg = "3";
    std::vector<char*> argv { const_cast<char*> (path.c_str()), const_cast<char*> ("--fd"), fdArg.data(),
                              const_cast<char*> ("--data"), const_cast<char*> (folder.c_str()), nullptr };

    pid_t child = 0;
    const int spawnError = ::posix_spawn (&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    if (spawnError != 0)
    {
        ::close (ends[0]);
        whyNot = "the web view helper could not start (errno " + juce::String (spawnError) + ")";
        return false;
    }

    timeval timeout { sendTimeoutSeconds, 0 };
    ::setsockopt (ends[0], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    fd = ends[0];
    pid = child;

    std::weak_ptr<HelperConnection> weak = shared_from_this();
    juce::LinuxEventLoop::registerFdCallback (fd, [weak] (int) {
        if (auto self = weak.lock())
            self->onReadable();
    });

    return true;
}

HelperConnection::~HelperConnection()
{
    fail();
}

void HelperConnection::fail()
{
    if (fd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (fd);
    ::close (fd);
    fd = -1;

    // The helper ends once it sees its socket close; one that is stuck is
    // ended for it. The message thread never waits for WebKit's teardown.
    if (pid > 0)
        childReaper::add (pid, helperExitWaitMs);

    pid = 0;
}

bool HelperConnection::send (const wire::Message& message)
{
    if (fd < 0)
        return false;

    std::string frame;

    if (! wire::encode (message, frame))
        return false;

    std::size_t done = 0;

    while (done < frame.size())
    {
        const ssize_t sent = ::send (fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);

        if (sent > 0)
        {
            done += std::size_t (sent);
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        // Closed, broken or stalled past the send time-out: the helper is gone for us.
        loseConnection();
        return false;
    }

    return true;
}

std::uint32_t HelperConnection::addView (WebBrowserView& view)
{
    const auto id = nextViewId++;
    views[id] = &view;

    wire::Message m;
    m.kind = wire::Kind::openView;
    m.view = id;
    send (m);
    return id;
}

void HelperConnection::removeView (std::uint32_t viewId)
{
    if (views.erase (viewId) == 0)
        return;

    wire::Message m;
    m.kind = wire::Kind::closeView;
    m.view = viewId;

    if (! send (m))
        return;

    awaitedClose = viewId;
    closeSeen = false;
    bool ended = false;
    const auto until = juce::Time::getMillisecondCounter() + closeWaitMs;

    while (! closeSeen && ! ended && fd >= 0)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= until)
            break;

        pollfd p { fd, POLLIN, 0 };

        if (::poll (&p, 1, int (until - now)) <= 0)
            continue;

        if (! readAvailable())
        {
            ended = true;
            break;
        }

        wire::Message message;

        for (;;)
        {
            const auto result = reader.next (message);

            if (result == wire::FrameReader::Result::needMore)
                break;

            if (result == wire::FrameReader::Result::broken)
            {
                ended = true;
                break;
            }

            if (message.kind == wire::Kind::viewClosed && message.view == viewId)
                closeSeen = true;
            else
                queued.push_back (std::move (message));
        }
    }

    awaitedClose = 0;

    // The helper is gone for every view, not only for this one; the others
    // hear of it once this view's teardown is over.
    if (ended)
    {
        fail();
        std::weak_ptr<HelperConnection> weak = shared_from_this();
        juce::MessageManager::callAsync ([weak] {
            if (auto self = weak.lock())
                self->loseConnection();
        });
        return;
    }

    if (! queued.empty())
    {
        std::weak_ptr<HelperConnection> weak = shared_from_this();
        juce::MessageManager::callAsync ([weak] {
            if (auto self = weak.lock())
                self->dispatchQueued();
        });
    }
}

// Returns false when the socket has ended. Takes at most maxReadPerTurn in
// one turn of the message loop: the rest of a long message waits for the next.
bool HelperConnection::readAvailable()
{
    char chunk[65536];

    for (std::size_t taken = 0; taken < maxReadPerTurn;)
    {
        const ssize_t got = ::recv (fd, chunk, sizeof chunk, MSG_DONTWAIT);

        if (got > 0)
        {
            reader.append (chunk, std::size_t (got));
            taken += std::size_t (got);
            continue;
        }

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;

        return false;
    }

    // The socket stays readable, so the loop calls back for the rest.
    return true;
}

void HelperConnection::onReadable()
{
    if (fd < 0)
        return;

    auto keepAlive = shared_from_this();
    const bool open = readAvailable();

    dispatchQueued();

    bool broken = false;
    wire::Message message;

    while (fd >= 0)
    {
        const auto result = reader.next (message);

        if (result == wire::FrameReader::Result::needMore)
            break;

        if (result == wire::FrameReader::Result::broken)
        {
            broken = true;
            break;
        }

        dispatch (message);
    }

    if (! open || broken)
        loseConnection();
}

void HelperConnection::loseConnection()
{
    fieldLog ("lost the web view helper " + juce::String (pid));
    auto keepAlive = shared_from_this();
    fail();

    for (auto& [id, view] : std::map<std::uint32_t, WebBrowserView*> (views))
        if (views.count (id) != 0)
            view->handleConnectionLost();
}

void HelperConnection::dispatchQueued()
{
    auto keepAlive = shared_from_this();
    auto pending = std::move (queued);
    queued.clear();

    for (auto& message : pending)
        dispatch (message);
}

void HelperConnection::dispatch (wire::Message& m)
{
    if (m.kind == wire::Kind::hello)
    {
        runtimeVersion = juce::String::fromUTF8 (m.text.data(), int (m.text.size()));
        return;
    }

    auto it = views.find (m.view);

    if (it == views.end())
        return;

    auto* view = it->second;
    const auto text = [&] { return juce::String::fromUTF8 (m.text.data(), int (m.text.size())); };

    switch (m.kind)
    {
        case wire::Kind::viewOpened: view->handleViewOpened (m.id); break;
        case wire::Kind::resourceRequest: view->handleResourceRequest (m.id, text()); break;
        case wire::Kind::navigate: view->handleNavigate (m.id, text()); break;
        case wire::Kind::pageMessage: view->handlePageMessage (std::move (m.text)); break;
        case wire::Kind::loadFailed: view->handleLoadFailed (text()); break;
        default: break;
    }
}
