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
    openView = 1, // view, number = 0xRRGGBB the view shows until its page draws,
                  // id = width << 16 | height it has until embedded (0: any)
    loadUrl,      // view, text = URL
    evaluate,     // view, text = script
    resource,     // view, id = request, number = HTTP status, text = MIME type, data = body
    decide,       // view, id = decision, number = 1 to allow the navigation
    closeView,    // view
    focus,        // view
    showPage,     // view, number = 1 when the page is on screen, 0 when it is not
    linger,       // number = ms: end in that long unless another message comes first
    frame,        // view, text = script that gives the page the frame (as evaluate), text2 = the frame's JSON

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
    pageShown,       // view: the page has drawn itself whole and is no longer veiled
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

    // Once a frame's length is known, room for all of it is made at once: a
    // frame of many megabytes is then copied in once, not again at every
    // doubling of the buffer.
    void append (const char* bytes, std::size_t size);

    // Takes the next whole message out of the buffer. Once broken, stays broken.
    Result next (Message& message);

    std::size_t buffered() const { return buffer.size() - consumed; }

    // From this size on a frame's text is not copied out of the buffer: the
    // buffer becomes the text, moved to its start in place, so a page message
    // of many megabytes costs no second allocation.
    static constexpr std::size_t takeWholeBytes = 1u << 20;
    // At most this much is set aside on the word of a frame's header alone; a
    // frame longer still grows as its bytes arrive.
    static constexpr std::size_t maxReserveBytes = 64u << 20;

private:
    Result takeWhole (std::size_t size, Message& message);

    std::string buffer;
    std::size_t consumed = 0;
    bool isBroken = false;
};

// Decodes one frame body (without the length prefix).
bool decodeBody (std::string_view body, Message& message);

// Decodes the frame body that lies at [at, at + size) of bytes, the text
// field taken by moving bytes into it and shifting it into place: a text of
// many megabytes is not copied. bytes is left empty, also on failure.
bool decodeBodyTakingText (std::string& bytes, std::size_t at, std::size_t size, Message& message);

} // namespace wire
