/*
 * Keeps one shared user content manager and routes each script message posted to it to a handler
 * chosen by name, after finding the sending view by the tag the message carries. init must run
 * first: it makes the manager and registers the three built-in handlers, and addHandler and
 * onShown can add more afterwards. A background colour from a page is checked as #rrggbb, written
 * to the data folder, put into the start-of-document script for new documents and forwarded to the
 * plug-in. introduce is called on each committed load so the new document learns its tag.
 */
#include "PageChannel.h"

#include "BackendScript.h"
#include "PluginLink.h"
#include "ViewTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace
{
// Process-wide state behind the namespace functions; a handler key's storage is handed to its
// signal as user data, so an entry must stay in the map while its signal is connected.
struct Channel
{
    WebKitUserContentManager* manager = nullptr;
    std::string dataFolder;
    // The colour last put into the injected script; an equal colour later skips the rebuild.
    std::string background;
    std::map<std::string, std::function<void (View&, const std::string&)>> handlers;
    // Run in order of registration, before the plug-in hears pageShown.
    std::vector<std::function<void (View&)>> shownHooks;
};

Channel channel;

// Exactly '#' plus six hex digits in either case: '#1a2B3c' passes, while '#abc' and '1a2b3c4'
// fail.
bool isHexColour (const std::string& text)
{
    return text.size() == 7 && text[0] == '#' && text.find_first_not_of ("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// Kept for the next helper, in this process or the next.
void keepBackground (const std::string& colour)
{
    const std::string file = channel.dataFolder + "/page-background";
    const std::string temporary = file + ".new";
    // Writes to a side file and then renames it over the real one, so a reader sees the old colour
    // or the new one and never a partial write; O_NOFOLLOW makes the open fail if the temporary
    // name is a symbolic link.
    const int out = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);

    // A failed open drops the colour without any report.
    if (out < 0)
        return;

    const bool written = ::write (out, colour.data(), colour.size()) == ssize_t (colour.size());
    ::close (out);

    // A short write or a failed rename removes the temporary file, so no stray .new file is left
    // behind.
    if (! written || ::rename (temporary.c_str(), file.c_str()) != 0)
        ::unlink (temporary.c_str());
}

// Returns empty text when the property is missing or is not a string; callers cannot tell that
// apart from a real empty string.
std::string stringProperty (JSCValue* object, const char* name)
{
    std::string result;

    if (JSCValue* value = jsc_value_object_get_property (object, name))
    {
        if (jsc_value_is_string (value))
        {
            gchar* text = jsc_value_to_string (value);
            result = text != nullptr ? text : "";
            g_free (text);
        }
        g_object_unref (value);
    }

    return result;
}

void onMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer name)
{
    JSCValue* value = webkit_javascript_result_get_js_value (result);

    // Non-object messages are dropped, and so are messages whose tag matches no view or whose
    // handler name is unknown.
    if (! jsc_value_is_object (value))
        return;

    View* view = viewTable::findByTag (stringProperty (value, "view"));
    auto handler = channel.handlers.find (static_cast<const char*> (name));

    if (view != nullptr && handler != channel.handlers.end())
        handler->second (*view, stringProperty (value, "text"));
}

// An invalid colour is dropped before anything is touched; a valid one is saved for later helpers,
// becomes the start colour of new documents, and goes to the plug-in with the sender's id.
void onBackground (View& view, const std::string& colour)
{
    if (! isHexColour (colour))
        return;

    keepBackground (colour);
    pageChannel::setBackground (colour);
    pluginLink::post (wire::Kind::background, view.id, 0, colour);
}

void onPageShown (View& view, const std::string&)
{
    for (auto& hook : channel.shownHooks)
        hook (view);
    pluginLink::post (wire::Kind::pageShown, view.id);
}

void onPageMessage (View& view, const std::string& text)
{
    pluginLink::post (wire::Kind::pageMessage, view.id, 0, text);
}
} // namespace

namespace pageChannel
{
// Must come before any other call here: manager() is null until now, and addHandler connects to
// it.
void init (const std::string& dataFolder)
{
    channel.dataFolder = dataFolder;
    channel.manager = webkit_user_content_manager_new();
    addHandler (pageMessageHandler, onPageMessage);
    addHandler (backgroundHandler, onBackground);
    addHandler (shownHandler, onPageShown);
}

WebKitUserContentManager* manager()
{
    return channel.manager;
}

// New documents show the colour from their first paint.
void setBackground (const std::string& colour)
{
    // An unchanged colour skips the rebuild, and an invalid one leaves the current colour in
    // place.
    if (colour == channel.background || ! isHexColour (colour))
        return;

    channel.background = colour;
    WebKitUserScript* script = webkit_user_script_new (pageScript (colour).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // Every user script on the manager is removed before the new one is added, so documents loaded
    // from now on get only the latest colour's script; documents already loaded keep the colour
    // they had.
    webkit_user_content_manager_remove_all_scripts (channel.manager);
    webkit_user_content_manager_add_script (channel.manager, script);
    webkit_user_script_unref (script);
}

void addHandler (const char* name, std::function<void (View&, const std::string&)> fn)
{
    // The handler's name outlives the signal: it is the map's own key.
    const auto& key = channel.handlers.emplace (name, std::move (fn)).first->first;
    // The detailed signal name makes this connection fire only for messages sent to this handler.
    const std::string signal = std::string ("script-message-received::") + name;
    g_signal_connect (channel.manager, signal.c_str(), G_CALLBACK (onMessage), const_cast<char*> (key.c_str()));
    webkit_user_content_manager_register_script_message_handler (channel.manager, name);
}

void introduce (View& view)
{
    // A view without a web view has no document to tag.
    if (view.web == nullptr)
        return;

    // The guard makes this do nothing when the page has not defined the function; for tag abc it
    // runs window.f&&window.f('abc'), where f stands for introduceFunction.
    const std::string script = std::string ("window.") + introduceFunction + "&&window." + introduceFunction + "('"
                               + view.tag + "');";
    // No callback is passed, so the result and any error are ignored.
    webkit_web_view_evaluate_javascript (view.web, script.data(), gssize (script.size()), nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
}

void onShown (std::function<void (View&)> fn)
{
    channel.shownHooks.push_back (std::move (fn));
}

// Only the low 24 bits count: 0x12ff8800 gives '#ff8800', and -1 gives '#ffffff'.
std::string hexColour (std::int32_t rgb)
{
    char text[8];
    std::snprintf (text, sizeof text, "#%06x", unsigned (rgb) & 0xffffffu);
    return text;
}
} // namespace pageChannel
