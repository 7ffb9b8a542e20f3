// quillmere-webview: one per plug-in process. Hosts a WebKitGTK web view per
// editor, each in its own GtkPlug, and talks to the plug-in over the socket it
// inherits. It exits when that socket closes.
//
//   quillmere-webview --fd N --data FOLDER
//   quillmere-webview --version

#include "../WireProtocol.h"
#include "BackendScript.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr const char* schemeName = "quillmere";
constexpr const char* origin = "quillmere://app/";

struct View
{
    std::uint32_t id = 0;
    GtkWidget* plug = nullptr;
    WebKitWebView* web = nullptr;
};

struct PendingRequest
{
    WebKitURISchemeRequest* request = nullptr;
    std::uint32_t view = 0;
};

struct PendingDecision
{
    WebKitPolicyDecision* decision = nullptr;
    std::uint32_t view = 0;
};

struct Helper
{
    int fd = -1;
    wire::FrameReader reader;
    std::string outgoing;
    guint writeWatch = 0;
    bool closing = false;

    WebKitWebContext* context = nullptr;
    std::string dataFolder;
    bool hasGpu = false;
    std::map<std::uint32_t, View> views;
    std::map<std::uint32_t, PendingRequest> requests;
    std::map<std::uint32_t, PendingDecision> decisions;
    std::uint32_t nextRequest = 1;
    std::uint32_t nextDecision = 1;
};

Helper helper;

bool isUnderOrigin (const char* uri)
{
    if (uri == nullptr)
        return false;

    const std::size_t n = std::strlen (origin);
    return std::strncmp (uri, origin, n) == 0 || std::strcmp (uri, "quillmere://app") == 0;
}

View* findView (std::uint32_t id)
{
    auto it = helper.views.find (id);
    return it == helper.views.end() ? nullptr : &it->second;
}

View* findView (WebKitWebView* web)
{
    for (auto& [id, view] : helper.views)
        if (web != nullptr && view.web == web)
            return &view;

    return nullptr;
}

// The main loop runs until this is set; a quit can then never be lost, even
// one that comes before the loop first runs.
void quit()
{
    helper.closing = true;
}

//==============================================================================
// Writing never blocks the GTK loop: what the socket does not take now waits
// for the next G_IO_OUT.
gboolean flushOutgoing (gint, GIOCondition, gpointer);

void flush()
{
    while (! helper.outgoing.empty())
    {
        const ssize_t sent = ::send (helper.fd, helper.outgoing.data(), helper.outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent > 0)
        {
            helper.outgoing.erase (0, std::size_t (sent));
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (helper.writeWatch == 0)
                helper.writeWatch = g_unix_fd_add (helper.fd, G_IO_OUT, flushOutgoing, nullptr);
            return;
        }

        quit();
        return;
    }
}

gboolean flushOutgoing (gint, GIOCondition, gpointer)
{
    helper.writeWatch = 0;
    flush();
    return G_SOURCE_REMOVE;
}

void post (const wire::Message& message)
{
    if (helper.closing)
        return;

    if (wire::encode (message, helper.outgoing))
        flush();
}

void post (wire::Kind kind, std::uint32_t view, std::uint32_t id = 0, std::string text = {})
{
    wire::Message m;
    m.kind = kind;
    m.view = view;
    m.id = id;
    m.text = std::move (text);
    post (m);
}

//==============================================================================
void finishWithStatus (WebKitURISchemeRequest* request, int status, const char* mimeType, GBytes* body)
{
    GInputStream* stream = g_memory_input_stream_new_from_bytes (body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new (stream, gint64 (g_bytes_get_size (body)));
    webkit_uri_scheme_response_set_status (response, guint (status), nullptr);
    webkit_uri_scheme_response_set_content_type (response, mimeType);

    // Scripts read the header, not the response's content type.
    SoupMessageHeaders* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append (headers, "Content-Type", mimeType);
    soup_message_headers_append (headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers (response, headers);

    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
}

void finishNotFound (WebKitURISchemeRequest* request)
{
    GBytes* empty = g_bytes_new_static ("", 0);
    finishWithStatus (request, 404, "text/plain", empty);
    g_bytes_unref (empty);
}

void onSchemeRequest (WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri (request);
    View* view = findView (webkit_uri_scheme_request_get_web_view (request));

    if (view == nullptr || ! isUnderOrigin (uri) || helper.closing)
    {
        finishNotFound (request);
        return;
    }

    const std::size_t n = std::strlen (origin);
    const std::string path = std::strlen (uri) > n ? std::string (uri + n) : std::string();

    const std::uint32_t id = helper.nextRequest++;
    helper.requests[id] = { WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request)), view->id };
    post (wire::Kind::resourceRequest, view->id, id, path);
}

void answerRequest (const wire::Message& m)
{
    auto it = helper.requests.find (m.id);

    if (it == helper.requests.end())
        return;

    WebKitURISchemeRequest* request = it->second.request;
    helper.requests.erase (it);

    const int status = (m.number >= 100 && m.number <= 599) ? m.number : 500;
    const std::string mime = m.text.empty() ? std::string ("application/octet-stream") : m.text;

    // The body is handed to GIO without a second copy.
    auto* body = new std::string (std::move (const_cast<std::string&> (m.data)));
    GBytes* bytes = g_bytes_new_with_free_func (
        body->data(), body->size(),
        [] (gpointer p) { delete static_cast<std::string*> (p); }, body);
    finishWithStatus (request, status, mime.c_str(), bytes);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

//==============================================================================
gboolean onDecidePolicy (WebKitWebView* web, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        // The page opens outside links through its own message, never a window here.
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    View* view = findView (web);

    if (view == nullptr || ! isUnderOrigin (uri))
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    // Under the origin the plug-in side has the last word.
    const std::uint32_t id = helper.nextDecision++;
    helper.decisions[id] = { WEBKIT_POLICY_DECISION (g_object_ref (decision)), view->id };
    post (wire::Kind::navigate, view->id, id, uri);
    return TRUE;
}

void answerDecision (const wire::Message& m)
{
    auto it = helper.decisions.find (m.id);

    if (it == helper.decisions.end())
        return;

    if (m.number == 1)
        webkit_policy_decision_use (it->second.decision);
    else
        webkit_policy_decision_ignore (it->second.decision);

    g_object_unref (it->second.decision);
    helper.decisions.erase (it);
}

gboolean onLoadFailed (WebKitWebView* web, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer)
{
    // Navigations refused by policy end as cancelled loads; they are not failures.
    if (g_error_matches (error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches (error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;

    if (View* view = findView (web))
    {
        std::string text = error != nullptr ? error->message : "unknown error";

        if (failingUri != nullptr)
            text += std::string (" (") + failingUri + ")";

        post (wire::Kind::loadFailed, view->id, 0, text);
    }

    return FALSE;
}

void onWebProcessTerminated (WebKitWebView* web, WebKitWebProcessTerminationReason reason, gpointer)
{
    // The page is gone, however far it had got: the plug-in shows its panel.
    if (View* view = findView (web))
    {
        post (wire::Kind::pageLost, view->id, 0,
              reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the web content process ran out of memory"
                                                                 : "the web content process ended");
    }
}

//==============================================================================
// The page's background, kept so that the next view (in this helper or the
// next) shows it from its first frame.
std::string hexColour (std::int32_t rgb)
{
    char text[8];
    std::snprintf (text, sizeof text, "#%06x", unsigned (rgb) & 0xffffffu);
    return text;
}

bool isHexColour (const std::string& text)
{
    return text.size() == 7 && text[0] == '#' && text.find_first_not_of ("0123456789abcdefABCDEF", 1) == std::string::npos;
}

void keepBackground (const std::string& colour)
{
    const std::string file = helper.dataFolder + "/page-background";
    const std::string temporary = file + ".new";
    const int out = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (out < 0)
        return;

    const bool written = ::write (out, colour.data(), colour.size()) == ssize_t (colour.size());
    ::close (out);

    if (! written || ::rename (temporary.c_str(), file.c_str()) != 0)
        ::unlink (temporary.c_str());
}

void onBackgroundMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    const auto viewId = std::uint32_t (GPOINTER_TO_UINT (data));
    JSCValue* value = webkit_javascript_result_get_js_value (result);

    if (findView (viewId) == nullptr || ! jsc_value_is_string (value))
        return;

    gchar* text = jsc_value_to_string (value);
    const std::string colour = text != nullptr ? text : "";
    g_free (text);

    if (! isHexColour (colour))
        return;

    keepBackground (colour);
    post (wire::Kind::background, viewId, 0, colour);
}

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

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    const auto viewId = std::uint32_t (GPOINTER_TO_UINT (data));

    if (findView (viewId) == nullptr)
        return;

    JSCValue* value = webkit_javascript_result_get_js_value (result);
    gchar* text = jsc_value_is_string (value) ? jsc_value_to_string (value) : jsc_value_to_json (value, 0);

    if (text != nullptr)
    {
        post (wire::Kind::pageMessage, viewId, 0, text);
        g_free (text);
    }
}

void grabFocus (GtkWidget*, gpointer web)
{
    gtk_widget_grab_focus (GTK_WIDGET (web));
}

// A host may destroy its window tree, and the plug inside it, before it
// deletes the editor; the view then lives on without widgets until closed.
void forgetPlug (GtkWidget* plug, gpointer)
{
    for (auto& [id, view] : helper.views)
    {
        if (view.plug == plug)
        {
            view.plug = nullptr;
            view.web = nullptr;
        }
    }
}

//==============================================================================
void addScript (WebKitUserContentManager* content, const char* source)
{
    WebKitUserScript* script = webkit_user_script_new (source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script (content, script);
    webkit_user_script_unref (script);
}

void openView (std::uint32_t id, std::int32_t backgroundRgb)
{
    if (findView (id) != nullptr)
        return;

    const std::string background = hexColour (backgroundRgb);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect (content, "script-message-received::juce", G_CALLBACK (onScriptMessage), GUINT_TO_POINTER (id));
    webkit_user_content_manager_register_script_message_handler (content, "juce");
    const std::string backgroundSignal = std::string ("script-message-received::") + backgroundHandler;
    g_signal_connect (content, backgroundSignal.c_str(), G_CALLBACK (onBackgroundMessage), GUINT_TO_POINTER (id));
    webkit_user_content_manager_register_script_message_handler (content, backgroundHandler);
    addScript (content, backendScript);
    addScript (content, backgroundScript (background).c_str());

    auto* web = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", helper.context,
                                               "user-content-manager", content, nullptr));
    g_object_unref (content);

    GdkRGBA colour {};
    gdk_rgba_parse (&colour, background.c_str());
    webkit_web_view_set_background_color (web, &colour);

    // Software drawing only where there is no GPU (under Xvfb): there WebKit's
    // hardware path composites the whole view in software on every update.
    // With a GPU, WebKit chooses.
    if (! helper.hasGpu)
        webkit_settings_set_hardware_acceleration_policy (webkit_web_view_get_settings (web),
                                                          WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    g_signal_connect (web, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (web, "load-failed", G_CALLBACK (onLoadFailed), nullptr);
    g_signal_connect (web, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), nullptr);

    GtkWidget* plug = gtk_plug_new (0);

    // The plug's own background, for the moment before the page draws.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data (css, ("* { background-color: " + background + "; }").c_str(), -1, nullptr);
    gtk_style_context_add_provider (gtk_widget_get_style_context (plug), GTK_STYLE_PROVIDER (css),
                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (css);

    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (web));
    g_signal_connect (plug, "embedded", G_CALLBACK (grabFocus), web);
    g_signal_connect (plug, "destroy", G_CALLBACK (forgetPlug), nullptr);
    gtk_widget_show_all (plug);

    helper.views[id] = { id, plug, web };
    post (wire::Kind::viewOpened, id, std::uint32_t (gtk_plug_get_id (GTK_PLUG (plug))));
}

void closeView (std::uint32_t id)
{
    if (View* view = findView (id))
    {
        for (auto it = helper.requests.begin(); it != helper.requests.end();)
        {
            if (it->second.view == id)
            {
                finishNotFound (it->second.request);
                g_object_unref (it->second.request);
                it = helper.requests.erase (it);
            }
            else
            {
                ++it;
            }
        }

        for (auto it = helper.decisions.begin(); it != helper.decisions.end();)
        {
            if (it->second.view == id)
            {
                webkit_policy_decision_ignore (it->second.decision);
                g_object_unref (it->second.decision);
                it = helper.decisions.erase (it);
            }
            else
            {
                ++it;
            }
        }

        GtkWidget* plug = view->plug;
        helper.views.erase (id);

        if (plug != nullptr)
        {
            gtk_widget_destroy (plug);
            gdk_display_sync (gdk_display_get_default());
        }
    }

    post (wire::Kind::viewClosed, id);
}

void handle (wire::Message& m)
{
    switch (m.kind)
    {
        case wire::Kind::openView:
            openView (m.view, m.number);
            break;

        case wire::Kind::loadUrl:
            if (View* view = findView (m.view); view != nullptr && view->web != nullptr)
            {
                if (isUnderOrigin (m.text.c_str()))
                    webkit_web_view_load_uri (view->web, m.text.c_str());
                else
                    post (wire::Kind::loadFailed, m.view, 0, "refused: " + m.text + " is not under " + origin);
            }
            break;

        case wire::Kind::evaluate:
            if (View* view = findView (m.view); view != nullptr && view->web != nullptr)
                webkit_web_view_evaluate_javascript (view->web, m.text.data(), gssize (m.text.size()),
                                                     nullptr, nullptr, nullptr, nullptr, nullptr);
            break;

        case wire::Kind::resource:
            answerRequest (m);
            break;

        case wire::Kind::decide:
            answerDecision (m);
            break;

        case wire::Kind::closeView:
            closeView (m.view);
            break;

        case wire::Kind::showPage:
            // A hidden web view tells its page so: WebKit then stops its
            // animation frames and throttles its timers.
            if (View* view = findView (m.view); view != nullptr && view->web != nullptr)
            {
                if (m.number != 0)
                    gtk_widget_show (GTK_WIDGET (view->web));
                else
                    gtk_widget_hide (GTK_WIDGET (view->web));
            }
            break;

        case wire::Kind::focus:
            if (View* view = findView (m.view); view != nullptr && view->web != nullptr)
                gtk_widget_grab_focus (GTK_WIDGET (view->web));
            break;

        default:
            break;
    }
}

gboolean onReadable (gint fd, GIOCondition, gpointer)
{
    char chunk[65536];

    for (;;)
    {
        const ssize_t got = ::recv (fd, chunk, sizeof chunk, MSG_DONTWAIT);

        if (got > 0)
        {
            helper.reader.append (chunk, std::size_t (got));
            continue;
        }

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        // End of stream or a socket error: the plug-in is gone.
        quit();
        return G_SOURCE_REMOVE;
    }

    wire::Message m;

    for (;;)
    {
        const auto result = helper.reader.next (m);

        if (result == wire::FrameReader::Result::needMore)
            break;

        if (result == wire::FrameReader::Result::broken)
        {
            quit();
            return G_SOURCE_REMOVE;
        }

        handle (m);
    }

    return G_SOURCE_CONTINUE;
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
    helper.fd = fd;
    helper.dataFolder = dataFolder;
    helper.hasGpu = findGpu();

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
    helper.context = webkit_web_context_new_with_website_data_manager (data);
    g_object_unref (data);

    webkit_web_context_register_uri_scheme (helper.context, schemeName, onSchemeRequest, nullptr, nullptr);

    g_unix_fd_add (fd, GIOCondition (G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, nullptr);

    post (wire::Kind::hello, 0, 0,
          std::to_string (webkit_get_major_version()) + "." + std::to_string (webkit_get_minor_version()) + "."
              + std::to_string (webkit_get_micro_version()));

    while (! helper.closing)
        g_main_context_iteration (nullptr, TRUE);

    // Teardown gives WebKit the chance to write its data out; should it hang,
    // the process still ends.
    alarm (5);

    // Destroying the views and the context lets WebKit write local storage out
    // before the process ends.
    while (! helper.views.empty())
        closeView (helper.views.begin()->first);

    g_object_unref (helper.context);

    for (int i = 0; i < 50 && g_main_context_iteration (nullptr, FALSE); ++i)
    {
    }

    ::close (fd);
    return 0;
}
