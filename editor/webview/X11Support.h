#pragma once

#include <functional>

// True when this process can reach an X display; a host may create an editor
// without one, and nothing that embeds a window may be built then.
bool hasXDisplay();

// Runs fn with X errors ignored, then syncs. For tearing down an embedding
// whose client window the helper may already have destroyed: the default X
// error handler would end the whole host for that.
void withXErrorsIgnored (const std::function<void()>& fn);

// True when the window and every window above it are mapped: a host that
// hides its plug-in window leaves the editor's own window mapped but not viewable.
bool isWindowViewable (unsigned long window);

// Gives an X window a background colour that the server fills in itself, so
// that it shows this colour before its owner first paints. Clears it now.
void setWindowBackground (unsigned long window, unsigned int rgb);
