#include "HelperConnection.h"

#include "ChildReaper.h"
#include "FieldLog.h"
#include "X11Support.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace
{
constexpr const char* helperName = "quillmere-webview";

// A helper told to go that is still there after this long is ended.
constexpr int helperExitWaitMs = 10000;

// A helper that stopped taking messages, or sent garbage, is ended sooner:
// the next one cannot start before it is gone.
constexpr int lostHelperKillMs = 2000;

// While messages wait for the socket, it is tried again this often.
constexpr int flushIntervalMs = 10;

// A turn of the event loop that has handled messages for this long yields.
constexpr juce::uint32 maxTurnMs = 8;

int warmTimeMs = 30000;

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

juce::File helperFile()
{
    return helperOverride() != juce::File() ? helperOverride() : HelperConnection::getDefaultHelperFile();
}

// Holds the connection while JUCE is down: the helper ends itself after its
// warm time, or the next lifetime of JUCE takes the connection up again.
// Filled only once the reaper exists, so that it is destroyed before the
// reaper when the library goes.
std::shared_ptr<HelperConnection>& heldOutsideJuce()
{
    static std::shared_ptr<HelperConnection> connection;
    return connection;
}
} // namespace

// Holds the helper of a process whose last view has closed, for a while. When
// JUCE shuts down (a host that removes its last instance does) the helper
// stays warm all the same, outside JUCE.
class WarmKeeper : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    static WarmKeeper& get()
    {
        if (instance == nullptr)
            instance = new WarmKeeper();
        return *instance;
    }

    static void forget()
    {
        if (instance != nullptr)
            instance->release();
    }

    void keep (std::shared_ptr<HelperConnection> connection, int ms)
    {
        held = std::move (connection);
        startTimer (juce::jmax (1, ms));
    }

    ~WarmKeeper() override
    {
        stopTimer();
        instance = nullptr;

        if (held != nullptr && held->isAlive())
        {
            held->leaveJuce();
            if (held->isAlive())
                heldOutsideJuce() = std::move (held);
        }
        held.reset();
    }

private:
    void release()
    {
        stopTimer();
        auto last = std::move (held);
        held.reset();
    }

    void timerCallback() override { release(); }

    std::shared_ptr<HelperConnection> held;
    static inline WarmKeeper* instance = nullptr;
};

//==============================================================================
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

int HelperConnection::getWarmTimeMs()
{
    return warmTimeMs;
}

void HelperConnection::setWarmTimeForTesting (int ms)
{
    warmTimeMs = ms;
}

juce::String HelperConnection::queryRuntimeVersion (int& failureCode, bool& pending)
{
    pending = false;
    const auto file = helperFile();

    if (! file.existsAsFile())
    {
        failureCode = ENOENT;
        return {};
    }

    std::string version;
    int failure = 0;
    const auto answer = helperLauncher::runtimeVersion (version, failure);

    if (answer == helperLauncher::RuntimeAnswer::known)
        return juce::String (version);

    // A failed answer is reported now and asked again for the next time.
    helperLauncher::queryRuntimeVersion (file.getFullPathName().toStdString());

    if (answer == helperLauncher::RuntimeAnswer::failed)
        failureCode = failure;
    else
        pending = true;

    return {};
}

int HelperConnection::getRunningProcessId()
{
    auto connection = running().lock();
    return connection != nullptr && connection->isAlive() ? connection->getProcessId() : 0;
}

std::shared_ptr<HelperConnection> HelperConnection::getRunning()
{
    auto connection = running().lock();
    return connection != nullptr && connection->isAlive() ? connection : nullptr;
}

int HelperConnection::getProcessId() const
{
    if (launch == nullptr)
        return 0;

    std::lock_guard<std::mutex> lock (launch->mutex);
    return launch->pid;
}

juce::String HelperConnection::whyNoHelper()
{
    if (! hasXDisplay())
        return "no X display";

    const auto file = helperFile();

    if (! file.existsAsFile())
        return "the web view helper is missing: " + file.getFullPathName();

    return {};
}

std::shared_ptr<HelperConnection> HelperConnection::acquire (const juce::File& dataFolder, juce::String& whyNot)
{
    if (auto existing = running().lock(); existing != nullptr && existing->isAlive())
    {
        // A helper that died since the loop last looked is noticed now, so
        // the new view gets a new helper rather than a dead one.
        pollfd p { existing->fd, 0, 0 };

        if (existing->outsideJuce)
        {
            existing->outsideJuce = false;
            existing->listen();
            heldOutsideJuce().reset();
        }

        if (::poll (&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0)
        {
            existing->loseConnection ("the web view helper stopped", helperExitWaitMs);
        }
        else
        {
            WarmKeeper::forget();
            return existing;
        }
    }

    whyNot = whyNoHelper();

    if (whyNot.isNotEmpty())
        return nullptr;

    std::shared_ptr<HelperConnection> connection (new HelperConnection());

    if (! connection->start (helperFile(), dataFolder, whyNot))
        return nullptr;

    running() = connection;
    return connection;
}

bool HelperConnection::start (const juce::File& file, const juce::File& dataFolder, juce::String& whyNot)
{
    int ends[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        whyNot = "no socket for the web view helper (errno " + juce::String (errno) + ")";
        return false;
    }

    fd = ends[0];
    launch = std::make_shared<helperLauncher::Launch>();

    // Messages for the helper wait in the socket while it starts.
    helperLauncher::start (launch, file.getFullPathName().toStdString(), dataFolder.getFullPathName().toStdString(), ends[1]);

    listen();
    return true;
}

void HelperConnection::listen()
{
    std::weak_ptr<HelperConnection> weak = shared_from_this();
    juce::LinuxEventLoop::registerFdCallback (fd, [weak] (int) {
        if (auto self = weak.lock())
            self->onReadable();
    });
}

HelperConnection::~HelperConnection()
{
    // The socket goes first: the page loaded ahead then closes its view
    // without a word to a helper that is ending anyway.
    fail (helperExitWaitMs);
    spare.reset();
}

void HelperConnection::leaveJuce()
{
    if (fd < 0)
        return;

    // A page still loading would wait for answers that nobody sends now.
    if (spare != nullptr && ! spare->isSettled())
        spare.reset();

    stopTimer();
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    outsideJuce = true;

    // Once the helper has ended by itself, nobody here may be left to reap it.
    childReaper::add (getProcessId(), 0);

    wire::Message m;
    m.kind = wire::Kind::linger;
    m.number = warmTimeMs;
    std::string frame;
    if (! wire::encode (m, frame)
        || outgoing.send (fd, std::move (frame), juce::Time::getMillisecondCounter()) != wire::SendQueue::State::idle)
    {
        ::close (fd);
        fd = -1;
    }
}

void HelperConnection::fail (int killAfterMs)
{
    if (fd < 0)
        return;

    if (! outsideJuce)
    {
        stopTimer();
        juce::LinuxEventLoop::unregisterFdCallback (fd);
    }
    ::close (fd);
    fd = -1;

    // The helper ends once it sees its socket close; one that is stuck is
    // ended for it. The message thread never waits for WebKit's teardown.
    if (launch != nullptr)
        helperLauncher::abandon (*launch, killAfterMs);
}

void HelperConnection::loseConnection (const juce::String& reason, int killAfterMs)
{
    if (fd < 0)
        return;

    fieldLog ("lost the web view helper " + juce::String (getProcessId()) + ": " + reason);
    fail (killAfterMs);

    // The views hear of it on a turn of their own: this may run inside a
    // call of one of them.
    std::weak_ptr<HelperConnection> weak = shared_from_this();
    juce::MessageManager::callAsync ([weak, reason] {
        auto self = weak.lock();

        if (self == nullptr)
            return;

        for (auto& [id, entry] : std::map<std::uint32_t, Entry> (self->views))
            if (self->views.count (id) != 0)
                entry.view->handleConnectionLost (reason);
    });
}

//==============================================================================
bool HelperConnection::send (const wire::Message& message)
{
    if (fd < 0)
        return false;

    std::string frame;

    if (! wire::encode (message, frame))
        return false;

    afterSend (outgoing.send (fd, std::move (frame), juce::Time::getMillisecondCounter()));
    return fd >= 0;
}

void HelperConnection::timerCallback()
{
    afterSend (outgoing.flush (fd, juce::Time::getMillisecondCounter()));
}

void HelperConnection::afterSend (wire::SendQueue::State state)
{
    switch (state)
    {
        case wire::SendQueue::State::idle: stopTimer(); break;
        case wire::SendQueue::State::pending:
            if (! isTimerRunning())
                startTimer (flushIntervalMs);
            break;
        case wire::SendQueue::State::stalled: loseConnection ("the web view helper stopped responding", lostHelperKillMs); break;
        case wire::SendQueue::State::broken: loseConnection ("the web view helper stopped", helperExitWaitMs); break;
    }
}

//==============================================================================
std::uint32_t HelperConnection::addView (HelperView& view, juce::Colour background, juce::Point<int> size, bool shown)
{
    const auto id = nextViewId++;
    views[id] = { &view, shown };

    wire::Message m;
    m.kind = wire::Kind::openView;
    m.view = id;
    m.number = std::int32_t (background.getARGB() & 0xffffff);
    m.id = std::uint32_t (juce::jlimit (0, 0xffff, size.x)) << 16 | std::uint32_t (juce::jlimit (0, 0xffff, size.y));
    send (m);
    return id;
}

void HelperConnection::removeView (std::uint32_t viewId)
{
    auto it = views.find (viewId);
    if (it == views.end())
        return;

    const bool wasShown = it->second.shown;
    views.erase (it);

    wire::Message m;
    m.kind = wire::Kind::closeView;
    m.view = viewId;
    send (m);

    if (wasShown && shownViews() == 0 && isAlive() && ! outsideJuce)
        WarmKeeper::get().keep (shared_from_this(), warmTimeMs);
}

int HelperConnection::shownViews() const
{
    int shown = 0;
    for (const auto& [id, entry] : views)
        shown += entry.shown ? 1 : 0;
    return shown;
}

void HelperConnection::keepSparePage (const SparePageKind& kind, juce::Colour background, juce::Point<int> size)
{
    if (! isAlive() || (spare != nullptr && spare->fits (kind.key, kind.url, size)))
        return;

    spare.reset();
    spare = std::make_unique<SparePage> (*this, kind, background, size);
}

std::optional<SparePage::Handover> HelperConnection::adoptSparePage (const juce::String& key, const juce::String& url,
                                                                     HelperView& view)
{
    if (spare == nullptr || ! spare->fits (key, url))
        return std::nullopt;

    auto handover = spare->handOver();
    views[handover.viewId] = { &view, true };
    spare.reset();
    return handover;
}

WebResourceResponder HelperConnection::responderFor (std::weak_ptr<HelperConnection> weak, std::uint32_t viewId,
                                                     std::uint32_t requestId)
{
    auto answer = [weak, viewId, requestId] (std::optional<WebResource> resource) {
        auto connection = weak.lock();

        if (connection == nullptr)
            return;

        wire::Message m;
        m.kind = wire::Kind::resource;
        m.view = viewId;
        m.id = requestId;

        if (resource.has_value())
        {
            m.number = resource->status;
            m.text = resource->mimeType.toStdString();
            m.data.assign (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());
        }
        else
        {
            // "Not found" is a response, not an error: an error makes the page's fetch throw.
            m.number = 404;
            m.text = "text/plain";
        }

        connection->send (m);
    };

    // The answer may come on any thread and after the view is gone.
    return [answer] (std::optional<WebResource> resource) {
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (messages != nullptr && messages->isThisTheMessageThread())
        {
            answer (std::move (resource));
            return;
        }

        auto shared = std::make_shared<std::optional<WebResource>> (std::move (resource));
        juce::MessageManager::callAsync ([answer, shared] { answer (std::move (*shared)); });
    };
}

//==============================================================================
void HelperConnection::onReadable()
{
    if (fd < 0)
        return;

    auto keepAlive = shared_from_this();
    std::size_t byteBudget = maxBytesPerTurn;
    const auto turnStart = juce::Time::getMillisecondCounter();

    // What is left unread stays in the socket, which keeps it readable: the
    // event loop comes back here after it has served everything else.
    for (int handled = 0; handled < maxMessagesPerTurn && fd >= 0; ++handled)
    {
        if (handled > 0 && juce::Time::getMillisecondCounter() - turnStart >= maxTurnMs)
            break;

        wire::Message message;
        const auto result = receiver.next (fd, message, byteBudget);

        if (result == wire::FrameReceiver::Result::message)
        {
            dispatch (message);
            continue;
        }

        if (result == wire::FrameReceiver::Result::closed)
        {
            int startError = 0;
            if (launch != nullptr)
            {
                std::lock_guard<std::mutex> lock (launch->mutex);
                startError = launch->error;
            }

            loseConnection (startError != 0 ? "the web view helper could not start (errno " + juce::String (startError) + ")"
                                            : juce::String ("the web view helper stopped"),
                            helperExitWaitMs);
        }
        else if (result == wire::FrameReceiver::Result::broken)
        {
            loseConnection ("the web view helper stopped", lostHelperKillMs);
        }

        break;
    }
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

    auto* view = it->second.view;
    const auto text = [&] { return juce::String::fromUTF8 (m.text.data(), int (m.text.size())); };

    switch (m.kind)
    {
        case wire::Kind::viewOpened: view->handleViewOpened (m.id); break;
        case wire::Kind::resourceRequest: view->handleResourceRequest (m.id, text()); break;
        case wire::Kind::navigate: view->handleNavigate (m.id, text()); break;
        case wire::Kind::pageMessage: view->handlePageMessage (std::move (m.text)); break;
        case wire::Kind::loadFailed: view->handleLoadFailed (text()); break;
        case wire::Kind::pageLost: view->handlePageLost (text()); break;
        case wire::Kind::background: view->handleBackground (text()); break;
        case wire::Kind::pageShown: view->handlePageShown(); break;
        default: break;
    }
}
