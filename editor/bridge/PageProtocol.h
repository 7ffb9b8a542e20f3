#pragma once

// The page protocol, named once on the native side: the events each side
// sends and the page's message types with the fields the native side reads.
// tools/page dumps this table as JSON; the page's tests compare it with the
// page's own table (page/src/protocol.js).
namespace pageProtocol
{
// Page -> native: the one event, its payload a message with a "type".
constexpr const char* pageEvent = "vxToNative";

// Native -> page.
constexpr const char* frameEvent = "quillmereFrame";
constexpr const char* restoreEvent = "vxRestore";
constexpr const char* presetsEvent = "quillmerePresets";
constexpr const char* loopErrorEvent = "vxLoopError";
constexpr const char* droppedFileEvent = "vxDroppedFile";

struct MessageSpec
{
    const char* type;
    const char* fields; // the fields read, separated by single blanks
};

constexpr MessageSpec messages[] = {
    { "ready", "" },
    { "params", "p" },
    { "loop", "base64 name bpm" },
    { "play", "" },
    { "stop", "" },
    { "uiState", "json" },
    { "hostParam", "values t v" },
    { "presetSave", "name json" },
    { "presetDelete", "name" },
    { "presetReveal", "" },
    { "bypass", "on" },
    { "hostKey", "vk up repeat alt ctrl shift meta right" },
    { "openExternal", "url" },
    { "resizeEditor", "width height" },
};

constexpr int messageCount = int (sizeof (messages) / sizeof (messages[0]));
} // namespace pageProtocol
