#pragma once

// The helper's end of the socket to the plug-in. Writing never blocks the GTK
// loop: what the socket does not take now waits for it to become writable.
// A socket that closes, fails or brings a broken frame ends the helper's loop.

#include "../WireProtocol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pluginLink
{
// Starts reading the socket; each whole message goes to onMessage.
void open (int fd, std::function<void (wire::Message&)> onMessage);

// True once the plug-in is gone or the helper was told to stop.
bool isClosing();
void stop();

void post (const wire::Message& message);
void post (wire::Kind kind, std::uint32_t view, std::uint32_t id = 0, std::string text = {});

// Closes the socket at the very end.
void close();
} // namespace pluginLink
