#pragma once

// The one user content manager every view of the helper shares (views made
// related to each other share it, and with it one web process). Its script
// gives each page the bridge and tags every message with the page's view, so
// messages are routed here to the view that sent them.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

struct View;

namespace pageChannel
{
// Makes the manager. The data folder keeps the page's last background for
// the next helper.
void init (const std::string& dataFolder);

WebKitUserContentManager* manager();

// The background (#rrggbb) each new document shows until its page sets its own.
void setBackground (const std::string& colour);

// Gives the view's new document its tag.
void introduce (View& view);

// Calls fn with the sending view and the text of each message posted to the
// named handler; messages without a known tag are dropped.
void addHandler (const char* name, std::function<void (View&, const std::string& text)> fn);

// Calls fn with each view whose page has drawn itself and lifted its veil.
void onShown (std::function<void (View&)> fn);

// "#rrggbb" for 0xRRGGBB.
std::string hexColour (std::int32_t rgb);
} // namespace pageChannel
