// quillmere-webview: one per plug-in process. Hosts a WebKitGTK web view per
// editor, each in its own GtkPlug, all served by one web process, and talks
// to the plug-in over the socket it inherits. It exits when that socket closes.
//
//   quillmere-webview --fd N --data FOLDER
//   quillmere-webview --version

#include "NativeDrawing.h"
#include "Navigation.h"
#include "PageChannel.h"
#include "PluginLink.h"
#include "SchemeRequests.h"
#include "ViewTable.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A GPU for WebKit to draw with: a render node this user may open.
bool findGpu()
{
    DIR* dri = ::opendir ("/dev/dri");

    if (dri == nullptr)
        return false;

    bool found = false;

    while (auto* entry = ::readdir (dri))
    {
        if (std::strncmp (entry->d_name, "renderD", 7) == 0
            && ::access ((std::string ("/dev/dri/") + entry->d_name).c_str(), R_OK | W_OK) == 0)
        {
            found = true;
            break;
        }
    }

    ::closedir (dri);
    return found;
}

// The folder holds the page's storage: only this user may enter it, also
// when it existed before with a wider mode.
bool makePrivateFolder (const std::string& path)
{
    if (g_mkdir_with_parents (path.c_str(), 0700) != 0)
        return false;

    const int dir = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (dir < 0)
        return false;

    struct stat st
    {};
    const bool ok = ::fstat (dir, &st) == 0 && st.st_uid == ::getuid()
                    && ((st.st_mode & 0777) == 0700 || ::fchmod (dir, 0700) == 0);
    ::close (dir);
    return ok;
}

// Set while the helper ends itself unless the plug-in speaks first.
guint lingerTimer = 0;

gboolean endLingering (gpointer)
{
    lingerTimer = 0;
    pluginLink::stop();
    return G_SOURCE_REMOVE;
}

// True while a process this one started (WebKit's) is still there.
bool hasChildren()
{
    const std::string self = std::to_string (::getpid());
    bool found = false;

    if (DIR* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            char path[sizeof "/proc//stat" + sizeof entry->d_name];
            std::snprintf (path, sizeof path, "/proc/%s/stat", entry->d_name);
            FILE* stat = std::fopen (path, "r");
            if (stat == nullptr)
                continue;

            char line[512] {};
            const bool read = std::fgets (line, sizeof line, stat) != nullptr;
            std::fclose (stat);

            // After "pid (name) state ": the parent's pid.
            const char* close = read ? std::strrchr (line, ')') : nullptr;
            char state = 0;
            int parent = 0;
            if (close != nullptr && std::sscanf (close + 1, " %c %d", &state, &parent) == 2
                && std::to_string (parent) == self && state != 'Z')
            {
                found = true;
                break;
            }
        }
        ::closedir (proc);
    }

    return found;
}

void handle (wire::Message& m)
{
    if (lingerTimer != 0)
    {
        g_source_remove (lingerTimer);
        lingerTimer = 0;
    }

    View* view = viewTable::find (m.view);
    WebKitWebView* web = view != nullptr ? view->web : nullptr;

    switch (m.kind)
    {
        case wire::Kind::openView:
            viewTable::open (m.view, m.number, int (m.id >> 16), int (m.id & 0xffff));
            break;

        case wire::Kind::loadUrl:
            if (web != nullptr)
            {
                if (schemeRequests::isUnderOrigin (m.text.c_str()))
                    webkit_web_view_load_uri (web, m.text.c_str());
                else
                    pluginLink::post (wire::Kind::loadFailed, m.view, 0,
                                      "refused: " + m.text + " is not under " + schemeRequests::origin);
            }
            break;

        case wire::Kind::evaluate:
            if (web != nullptr)
                webkit_web_view_evaluate_javascript (web, m.text.data(), gssize (m.text.size()), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr);
            break;

        case wire::Kind::frame:
            // The frame for the pictures drawn here, then for the page when it needs it.
            if (nativeDrawing::frame (m.view, m.text2) && web != nullptr && ! m.text.empty())
                webkit_web_view_evaluate_javascript (web, m.text.data(), gssize (m.text.size()), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr);
            break;

        case wire::Kind::resource:
            schemeRequests::answer (m);
            break;

        case wire::Kind::decide:
            navigation::answer (m);
            break;

        case wire::Kind::closeView:
            viewTable::close (m.view);
            break;

        case wire::Kind::showPage:
            // A hidden web view tells its page so: WebKit then stops its
            // animation frames and throttles its timers.
            if (web != nullptr)
            {
                if (m.number != 0)
                    gtk_widget_show (GTK_WIDGET (web));
                else
                    gtk_widget_hide (GTK_WIDGET (web));
            }
            nativeDrawing::setShown (m.view, m.number != 0);
            break;

        case wire::Kind::linger:
            lingerTimer = g_timeout_add (guint (std::max (0, m.number)), endLingering, nullptr);
            break;

        case wire::Kind::focus:
            if (web != nullptr)
                gtk_widget_grab_focus (GTK_WIDGET (web));
            break;

        default:
            break;
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);

    // The runtime's version for the plug-in's diagnostics, known without a display.
    if (argc == 2 && std::strcmp (argv[1], "--version") == 0)
    {
        std::printf ("%u.%u.%u\n", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
        return 0;
    }

    int fd = -1;
    std::string dataFolder;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--fd") == 0)
            fd = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--data") == 0)
            dataFolder = argv[i + 1];
    }

    if (fd < 0 || fcntl (fd, F_GETFD) < 0 || dataFolder.empty())
    {
        std::fprintf (stderr, "usage: quillmere-webview --fd N --data FOLDER\n");
        return 2;
    }

    fcntl (fd, F_SETFD, FD_CLOEXEC);

    // GtkPlug exists only on X11.
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (&argc, &argv))
        return 3;

    // A host may destroy its window tree, and our plugs inside it, at any
    // moment; GDK ends the process on an X error nobody traps, and one helper
    // serves every editor of the host. This trap stays for the process's life.
    gdk_x11_display_error_trap_push (gdk_display_get_default());

    const std::string cacheFolder = dataFolder + "/Cache";

    if (! makePrivateFolder (dataFolder) || ! makePrivateFolder (cacheFolder))
        return 4;

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new ("base-data-directory", dataFolder.c_str(),
                                                                      "base-cache-directory", cacheFolder.c_str(),
                                                                      nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager (data);
    g_object_unref (data);

    schemeRequests::registerOn (context);
    pageChannel::init (dataFolder);
    nativeDrawing::init();
    viewTable::init (context, ! findGpu());
    viewTable::wrapWith (nativeDrawing::wrap);
    viewTable::onViewClosed (nativeDrawing::closed);
    pluginLink::open (fd, handle);

    pluginLink::post (wire::Kind::hello, 0, 0,
                      std::to_string (webkit_get_major_version()) + "." + std::to_string (webkit_get_minor_version())
                          + "." + std::to_string (webkit_get_micro_version()));

    while (! pluginLink::isClosing())
        g_main_context_iteration (nullptr, TRUE);

    // Teardown gives WebKit the chance to write its data out; should it hang,
    // the process still ends.
    alarm (5);

    // Destroying the views and the context lets WebKit write local storage out
    // before the process ends. Its web and network processes end after it: a
    // helper started next must not meet them still writing the data folder.
    viewTable::closeAll();
    g_object_unref (context);

    while (hasChildren())
        if (! g_main_context_iteration (nullptr, FALSE))
            g_usleep (10000);

    pluginLink::close();
    return 0;
}
