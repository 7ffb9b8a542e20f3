#pragma once

// Framing of the socket between the plug-in and the quillmere-webview helper.
// Plain C++ so that the helper, which links no JUCE, shares it.
//
// A frame is a little-endian u32 body length followed by the body:
//   u8 kind, u32 view, u32 id, i32 number, then three length-prefixed fields
//   (text, text2, data). Lengths are checked against the bytes present and
//   against maxFrameBytes before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wire
{

// Large enough for a dropped WAV or a starter loop sent as base64 by the page;
// anything longer is a broken or hostile peer.
constexpr std::size_t maxFrameBytes = 256u * 1024u * 1024u;

enum class Kind : std::uint8_t
{
    // plug-in -> helper
    openView = 1, // view, number = 0xRRGGBB the view shows until its page draws
    loadUrl,      // view, text = URL
    evaluate,     // view, text = script
    resource,     // view, id = request, number = HTTP status, text = MIME type, data = body
    decide,       // view, id = decision, number = 1 to allow the navigation
    closeView,    // view
    focus,        // view
    showPage,     // view, number = 1 when the page is on screen, 0 when it is not

    // helper -> plug-in
    hello = 64,      // text = WebKitGTK version
    viewOpened,      // view, id = X window id of the GtkPlug
    resourceRequest, // view, id = request, text = path after the origin (query included)
    navigate,        // view, id = decision, text = URL
    pageMessage,     // view, text = JSON posted by the page
    loadFailed,      // view, text = error text
    viewClosed,      // view
    pageLost,        // view, text = why: the page's web process ended
    background,      // view, text = "#rrggbb", the background the page now shows
};

struct Message
{
    Kind kind = Kind::hello;
    std::uint32_t view = 0;
    std::uint32_t id = 0;
    std::int32_t number = 0;
    std::string text;
    std::string text2;
    std::string data;
};

// Appends one whole frame (length prefix included) to out.
// Returns false, leaving out as it was, when the frame would exceed maxFrameBytes.
bool encode (const Message& message, std::string& out);

// Accumulates bytes from a stream and cuts them into messages.
class FrameReader
{
public:
    enum class Result
    {
        message,
        needMore,
        broken
    };

    void append (const char* bytes, std::size_t size) { buffer.append (bytes, size); }

    // Takes the next whole message out of the buffer. Once broken, stays broken.
    Result next (Message& message);

    std::size_t buffered() const { return buffer.size() - consumed; }

private:
    std::string buffer;
    std::size_t consumed = 0;
    bool isBroken = false;
};

// Decodes one frame body (without the length prefix).
bool decodeBody (std::string_view body, Message& message);

} // namespace wire
