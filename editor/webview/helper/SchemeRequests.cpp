/*
 * Serves the custom scheme by handing each request to the plug-in and finishing it when the answer
 * comes back. onSchemeRequest answers "not found" at once for a web view the table does not know,
 * a URI outside the origin, or a closing link; otherwise it keeps a reference to the request in
 * the pending map under a new id and posts the path after the origin. answer finishes the request
 * with that id and drops the reference, and cancelFor does the same with "not found" for every
 * request of a closing view.
 */
#include "SchemeRequests.h"

#include "PluginLink.h"
#include "ViewTable.h"

#include <libsoup/soup.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
constexpr const char* schemeName = "quillmere";

struct PendingRequest
{
    WebKitURISchemeRequest* request = nullptr;
    std::uint32_t view = 0;
};

std::map<std::uint32_t, PendingRequest> pending;
std::uint32_t nextRequest = 1;

// The memory stream holds its own reference to the body, so each caller releases its bytes after
// this returns.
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
    View* view = viewTable::find (webkit_uri_scheme_request_get_web_view (request));

    if (view == nullptr || ! schemeRequests::isUnderOrigin (uri) || pluginLink::isClosing())
    {
        finishNotFound (request);
        return;
    }

    const std::size_t n = std::strlen (schemeRequests::origin);
    const std::string path = std::strlen (uri) > n ? std::string (uri + n) : std::string();

    const std::uint32_t id = nextRequest++;
    // The extra reference keeps the request alive until answer or cancelFor finishes it and
    // releases it.
    pending[id] = { WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request)), view->id };
    pluginLink::post (wire::Kind::resourceRequest, view->id, id, path);
}
} // namespace

namespace schemeRequests
{
bool isUnderOrigin (const char* uri)
{
    if (uri == nullptr)
        return false;

    return std::strncmp (uri, origin, std::strlen (origin)) == 0 || std::strcmp (uri, "quillmere://app") == 0;
}

void registerOn (WebKitWebContext* context)
{
    webkit_web_context_register_uri_scheme (context, schemeName, onSchemeRequest, nullptr, nullptr);
}

void answer (wire::Message& m)
{
    auto it = pending.find (m.id);

    // An id no longer pending was already answered, or cancelled when its view closed, so a late
    // answer is dropped.
    if (it == pending.end())
        return;

    WebKitURISchemeRequest* request = it->second.request;
    pending.erase (it);

    // A status outside 100 to 599 becomes 500: an answer with number 0 finishes as 500.
    const int status = (m.number >= 100 && m.number <= 599) ? m.number : 500;
    const std::string mime = m.text.empty() ? std::string ("application/octet-stream") : m.text;

    // The body is handed to GIO without a second copy.
    auto* body = new std::string (std::move (m.data));
    // The GBytes frees the moved string only when its last reference goes, which may be after the
    // response has been read.
    GBytes* bytes = g_bytes_new_with_free_func (
        body->data(), body->size(),
        [] (gpointer p) { delete static_cast<std::string*> (p); }, body);
    finishWithStatus (request, status, mime.c_str(), bytes);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

void cancelFor (std::uint32_t view)
{
    for (auto it = pending.begin(); it != pending.end();)
    {
        if (it->second.view == view)
        {
            finishNotFound (it->second.request);
            g_object_unref (it->second.request);
            // erase returns the next entry, so the loop continues without a stale iterator.
            it = pending.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
} // namespace schemeRequests
