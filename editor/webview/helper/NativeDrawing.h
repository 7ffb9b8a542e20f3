#pragma once

// The moving pictures drawn by the helper: for each view, the page's own
// renderers in a script context of their own (SceneScript) drawing into
// areas over the page (NativeAreas). The view's frames go to its scene as
// they go to its page; the page tells its scene, through its own message
// handler, where the areas are and what it shows. A helper built without the
// scene, or a scene that fails, draws nothing: the page then draws itself.
// Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace nativeDrawing
{
// Whether this helper draws the pictures. Call init() first.
bool available();

// Loads the fonts and listens on the page channel; after pageChannel::init.
void init();

// Puts the view's web view under its areas; returns the widget the plug holds.
GtkWidget* wrap (std::uint32_t view, WebKitWebView* web);

// The view is closing: its scene and areas go.
void closed (std::uint32_t view);

// A native frame's JSON text for the view's scene. Returns whether the page
// needs the frame as well: while the helper draws all of the page's moving
// pictures it needs fewer.
bool frame (std::uint32_t view, const std::string& json);

// The view's page went off or on screen: its pictures rest while it is off.
void setShown (std::uint32_t view, bool shown);
} // namespace nativeDrawing
