/*
 * Runs the built standalone program as a child process in a private home directory and observes
 * its windows over a separate X connection, so tests can drive it the way a user would.
 * StandaloneRun builds a filtered environment and spawns the program with stdout discarded and
 * stderr captured to a file in the home. A test can then signal the program, reap it and read back
 * its error output and saved settings. ProgramScreen finds the program's client window inside a
 * window-manager frame, and the bounds methods read the window that waitForFramedWindow stores, so
 * that call must succeed first. Input goes through the XTest extension, and an XSync after each
 * gesture flushes it to the server.
 */
#include "StandaloneRun.h"

#include "processor/StateText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern char** environ;

StandaloneRun::StandaloneRun (juce::File h) : home (std::move (h)) {}

StandaloneRun::~StandaloneRun()
{
    // A zero timeout polls once; if the child has not exited yet, it is killed and then reaped, so
    // no process or zombie outlives the test.
    if (pid > 0 && ! waitForExit (0).has_value())
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

bool StandaloneRun::start (bool withDisplay)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const auto name = entry.substr (0, entry.find ('='));
        // HOME, every XDG_ variable and ALSA_CONFIG_PATH are dropped so the values pushed below
        // are the only ones; DISPLAY is dropped too when withDisplay is false, so the program
        // starts with no X server.
        if (name != "HOME" && name.rfind ("XDG_", 0) != 0 && name != "ALSA_CONFIG_PATH" && (withDisplay || name != "DISPLAY"))
            env.push_back (entry);
    }
    // Builds paths under the private home, e.g. at (".cache") gives home's .cache child as a full
    // path.
    const auto at = [this] (const char* sub) { return home.getChildFile (sub).getFullPathName().toStdString(); };
    env.push_back ("HOME=" + home.getFullPathName().toStdString());
    env.push_back ("XDG_CONFIG_HOME=" + at (".config"));
    env.push_back ("XDG_CACHE_HOME=" + at (".cache"));
    env.push_back ("XDG_DATA_HOME=" + at (".local/share"));
    if (withoutAudioDevices)
        env.push_back ("ALSA_CONFIG_PATH=/dev/null");

    // envp points into the strings owned by env, so env must stay alive and unchanged until
    // posix_spawn returns; the array ends with the null pointer that posix_spawn needs.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // In the child, descriptor 1 is opened on /dev/null and descriptor 2 on stderr.txt in the
    // home, truncated on each start; errorOutput reads that file.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, at ("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = QUILLMERE_STANDALONE;
    // argv holds only the program path as argv[0] and its terminating null.
    char* argv[] = { program.data(), nullptr };
    pid_t child = 0;
    const int error = posix_spawn (&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // A failed spawn leaves pid at 0, which signal, waitForExit and the destructor all treat as no
    // running child.
    pid = error == 0 ? child : 0;
    return pid > 0;
}

void StandaloneRun::signal (int s)
{
    if (pid > 0)
        ::kill (pid, s);
}

std::optional<int> StandaloneRun::waitForExit (int timeoutMs)
{
    // The deadline is on the millisecond counter; with timeoutMs 0 the loop tests waitpid once and
    // returns.
    const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (timeoutMs);
    for (;;)
    {
        int status = 0;
        // WNOHANG makes waitpid return at once, giving pid only after the child has exited. The
        // raw status is returned undecoded, and pid is cleared so that a later call returns
        // nullopt instead of waiting on a reaped process.
        if (pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = 0;
            return status;
        }
        if (pid <= 0 || juce::Time::getMillisecondCounter() >= until)
            return std::nullopt;
        juce::Thread::sleep (10);
    }
}

juce::String StandaloneRun::errorOutput() const
{
    return home.getChildFile ("stderr.txt").loadFileAsString();
}

juce::File StandaloneRun::settingsFile() const
{
    return home.getChildFile (".config/QUILLMERE.settings");
}

juce::ValueTree StandaloneRun::savedState() const
{
    if (! settingsFile().existsAsFile())
        return {};
    juce::PropertiesFile settings (settingsFile(), juce::PropertiesFile::Options());
    std::vector<uint8_t> bytes;
    // The filterState property is decoded into bytes, and decodeStateText reports success as "ok";
    // any other result gives an invalid tree, as does a missing file.
    if (std::strcmp (decodeStateText (settings.getValue ("filterState").toStdString(), &bytes), "ok") != 0)
        return {};
    return juce::ValueTree::readFromData (bytes.data(), bytes.size());
}

//==============================================================================
namespace
{
// The header holds the display as void*, and this casts it back for Xlib calls.
Display* x (void* d)
{
    return static_cast<Display*> (d);
}

// JUCE names its windows in UTF-8, which XFetchName does not read.
bool isNamed (Display* d, Window w, const char* name)
{
    XTextProperty text {};
    // The title's byte length is compared first, so a longer title that starts with name does not
    // match.
    const bool named = XGetWMName (d, w, &text) != 0 && text.value != nullptr && text.nitems == std::strlen (name)
                       && std::memcmp (text.value, name, text.nitems) == 0;
    if (text.value != nullptr)
        XFree (text.value);
    return named;
}

std::vector<Window> childrenOf (Display* d, Window w, Window* parent = nullptr)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    // If XQueryTree fails the list stays empty; the children array is freed whenever Xlib set it,
    // and parent receives the queried parent (0 on failure).
    if (XQueryTree (d, w, &root, &up, &children, &count) != 0)
        list.assign (children, children + count);
    if (children != nullptr)
        XFree (children);
    if (parent != nullptr)
        *parent = up;
    return list;
}

juce::Rectangle<int> boundsOnScreen (Display* d, Window w)
{
    XWindowAttributes a {};
    int left = 0, top = 0;
    Window child = 0;
    // XTranslateCoordinates maps the window's origin into root coordinates, so the result is a
    // screen position even inside a frame; if either query fails the result is an empty rectangle.
    if (XGetWindowAttributes (d, w, &a) == 0
        || XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &left, &top, &child) == 0)
        return {};
    return { left, top, a.width, a.height };
}
} // namespace

// XOpenDisplay (nullptr) uses the test process's DISPLAY; if it fails, display stays null and
// waitForFramedWindow returns false at once.
ProgramScreen::ProgramScreen() : display (XOpenDisplay (nullptr)) {}

ProgramScreen::~ProgramScreen()
{
    if (display != nullptr)
        XCloseDisplay (x (display));
}

bool ProgramScreen::waitForFramedWindow (int timeoutMs)
{
    auto* d = x (display);
    // Searches exactly two levels (root, frame, client) and takes the first client with the right
    // name that is at least 900 pixels wide, storing it in window for the bounds methods.
    return d != nullptr && waitUntil ([this, d] {
               // A frame of the window manager's, below the root, holds the window.
               for (const auto frame : childrenOf (d, DefaultRootWindow (d)))
                   for (const auto client : childrenOf (d, frame))
                       if (isNamed (d, client, "QUILLMERE") && boundsOnScreen (d, client).getWidth() >= 900)
                       {
                           window = client;
                           return true;
                       }
               return false;
           },
                                      timeoutMs);
}

int ProgramScreen::countWindowsNamed (const char* name) const
{
    auto* d = x (display);
    int count = 0;
    // Only windows exactly two levels below the root are counted, so a top-level window the window
    // manager has not framed adds nothing.
    for (const auto frame : childrenOf (d, DefaultRootWindow (d)))
        for (const auto client : childrenOf (d, frame))
            count += isNamed (d, client, name) ? 1 : 0;
    return count;
}

juce::Rectangle<int> ProgramScreen::windowBounds() const
{
    // XSync makes the server handle all pending requests before the geometry is read.
    XSync (x (display), False);
    return boundsOnScreen (x (display), window);
}

juce::Rectangle<int> ProgramScreen::frameBounds() const
{
    auto* d = x (display);
    XSync (d, False);
    Window outermost = window, parent = 0;
    // Climbs parents until the next one would be the root, stopping after 32 levels at most; the
    // last window reached is the outermost frame.
    for (int depth = 0; depth < 32; ++depth)
    {
        childrenOf (d, outermost, &parent);
        if (parent == 0 || parent == DefaultRootWindow (d))
            break;
        outermost = parent;
    }
    // With its border, as the user sees it.
    Window root = 0;
    int left = 0, top = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry (d, outermost, &root, &left, &top, &width, &height, &border, &depth) == 0)
        return {};
    // XGetGeometry's width and height exclude the border, so it is added on both sides, e.g.
    // 800x600 with border 2 gives 804x604; left and top are relative to the parent, which is the
    // root here.
    return { left, top, int (width + 2 * border), int (height + 2 * border) };
}

juce::Rectangle<int> ProgramScreen::editorBounds() const
{
    // The embedded page is the window's largest child.
    juce::Rectangle<int> largest;
    for (const auto child : childrenOf (x (display), window))
    {
        const auto b = boundsOnScreen (x (display), child);
        // Areas are compared; on a tie the earlier child stays, and with no children the result is
        // an empty rectangle.
        if (b.getWidth() * b.getHeight() > largest.getWidth() * largest.getHeight())
            largest = b;
    }
    return largest;
}

std::vector<uint32_t> ProgramScreen::grab (juce::Rectangle<int> area) const
{
    auto* d = x (display);
    std::vector<uint32_t> pixels;
    // Reads from the root window, so the pixels are whatever is showing on top in that area; if
    // XGetImage returns null, the vector is empty.
    if (auto* image = XGetImage (d, DefaultRootWindow (d), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int row = 0; row < area.getHeight(); ++row)
            for (int column = 0; column < area.getWidth(); ++column)
                pixels.push_back (uint32_t (XGetPixel (image, column, row)) & 0xffffffu);
        XDestroyImage (image);
    }
    return pixels;
}

void ProgramScreen::moveTo (juce::Point<int> p)
{
    // A screen number of -1 moves the pointer on its current screen.
    XTestFakeMotionEvent (x (display), -1, p.x, p.y, CurrentTime);
    XSync (x (display), False);
}

void ProgramScreen::wheelUp (juce::Point<int> p)
{
    moveTo (p);
    // X reports wheel-up as a press and release of button 4.
    XTestFakeButtonEvent (x (display), 4, True, CurrentTime);
    XTestFakeButtonEvent (x (display), 4, False, CurrentTime);
    XSync (x (display), False);
}

void ProgramScreen::press (const char* keyName)
{
    // XStringToKeysym takes keysym names such as "Escape" or "a".
    const auto code = XKeysymToKeycode (x (display), XStringToKeysym (keyName));
    XTestFakeKeyEvent (x (display), code, True, CurrentTime);
    XTestFakeKeyEvent (x (display), code, False, CurrentTime);
    XSync (x (display), False);
}

void ProgramScreen::drag (juce::Point<int> from, juce::Point<int> to)
{
    auto* d = x (display);
    moveTo (from);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XSync (d, False);
    // In steps, as a hand moves, each seen by the page before the next.
    for (int step = 1; step <= 12; ++step)
    {
        juce::Thread::sleep (30);
        // The pointer moves in twelve equal parts, e.g. from (0, 0) to (120, 60): step 1 goes to
        // (10, 5) and step 12 lands exactly on the target.
        moveTo (from + (to - from) * step / 12);
    }
    // The pause before release gives the last motion time to be handled before the button comes
    // up.
    juce::Thread::sleep (50);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    XSync (d, False);
}

void ProgramScreen::click (juce::Point<int> p)
{
    moveTo (p);
    XTestFakeButtonEvent (x (display), 1, True, CurrentTime);
    XTestFakeButtonEvent (x (display), 1, False, CurrentTime);
    XSync (x (display), False);
}

bool ProgramScreen::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (timeoutMs);
    // The condition is polled every 20 ms.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= until)
            return condition();
        juce::Thread::sleep (20);
    }
    return true;
}
