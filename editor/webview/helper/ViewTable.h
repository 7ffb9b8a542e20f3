#pragma once

// The helper's views: one WebKitWebView per editor, each in its own GtkPlug.
// Every view after the first is made related to a live one, so that one web
// process serves them all.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

struct View
{
    std::uint32_t id = 0;
    GtkWidget* plug = nullptr;
    WebKitWebView* web = nullptr;
    std::string tag;          // carried by every message of its page
    bool processAlive = true; // false once its web process has ended
};

namespace viewTable
{
// Views are made in this context; software drawing when there is no GPU.
void init (WebKitWebContext* context, bool softwareDrawing);

View* find (std::uint32_t id);
View* find (WebKitWebView* web);
View* findByTag (const std::string& tag);

// Opens the view in a new plug and tells the plug-in the plug's window. Until
// it is embedded the plug has the given size, when there is one.
void open (std::uint32_t id, std::int32_t backgroundRgb, int width, int height);
void close (std::uint32_t id);
void closeAll();

// Called with each view made, before its page loads.
void onViewMade (std::function<void (View&)> fn);

// What the plug holds in place of a new view's web view (a widget that holds it).
void wrapWith (std::function<GtkWidget*(std::uint32_t id, WebKitWebView*)> fn);

// Called with each view's id as it closes, before its plug goes.
void onViewClosed (std::function<void (std::uint32_t id)> fn);
} // namespace viewTable
