#pragma once

// The page protocol, named once on the native side: the events each side
// sends and the page's message types with the fields the native side reads.
// tools/page dumps this table and the limits as JSON; the page's tests compare
// them with the page's own (page/src/protocol.js).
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
constexpr const char* presetResultEvent = "vxPresetResult";

// Page -> native message types.
namespace type
{
constexpr const char* ready = "ready";
constexpr const char* params = "params";
constexpr const char* loop = "loop";
constexpr const char* play = "play";
constexpr const char* stop = "stop";
constexpr const char* uiState = "uiState";
constexpr const char* hostParam = "hostParam";
constexpr const char* presetSave = "presetSave";
constexpr const char* presetDelete = "presetDelete";
constexpr const char* presetReveal = "presetReveal";
constexpr const char* bypass = "bypass";
constexpr const char* hostKey = "hostKey";
constexpr const char* openExternal = "openExternal";
constexpr const char* resizeEditor = "resizeEditor";
} // namespace type

struct MessageSpec
{
    const char* type;
    const char* fields; // the fields read, separated by single blanks
};

constexpr MessageSpec messages[] = {
    { type::ready, "" },
    { type::params, "p" },
    { type::loop, "base64 name bpm" },
    { type::play, "" },
    { type::stop, "" },
    { type::uiState, "json" },
    { type::hostParam, "values t v" },
    { type::presetSave, "name json" },
    { type::presetDelete, "name" },
    { type::presetReveal, "" },
    { type::bypass, "on" },
    { type::hostKey, "vk up repeat alt ctrl shift meta right" },
    { type::openExternal, "url" },
    { type::resizeEditor, "width height" },
};

constexpr int messageCount = int (sizeof (messages) / sizeof (messages[0]));

// Limits both sides hold, so the page refuses what the native side would.
namespace limits
{
// The largest audition file, however it arrives: the page refuses a larger
// one before reading it, the native side before decoding it.
constexpr long long loopFileBytes = 36ll << 20;
// The most one user preset list carries on its way to the page.
constexpr long long presetListBytes = 8ll << 20;
} // namespace limits
} // namespace pageProtocol
