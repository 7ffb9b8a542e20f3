#pragma once

#include <functional>

// True when this process can reach an X display; a host may create an editor
// without one, and nothing that embeds a window may be built then.
bool hasXDisplay();

// Runs fn with X errors ignored, then syncs. For tearing down an embedding
// whose client window the helper may already have destroyed: the default X
// error handler would end the whole host for that. Once keepOwnXErrorsFromHost
// has put its filter in, the process-wide handler is left alone.
void withXErrorsIgnored (const std::function<void()>& fn);

// True when the window and every window above it are mapped: a host that
// hides its plug-in window leaves the editor's own window mapped but not
// viewable. Errors are ignored as withXErrorsIgnored ignores them.
bool isWindowViewable (unsigned long window);

// Gives an X window of this process a background colour that the server
// fills in itself, so that it shows this colour before its owner first
// paints. Clears it with the next requests sent.
void setWindowBackground (unsigned long window, unsigned int rgb);

// A GTK2 host (Ardour 7 among them) ends itself on any X error, even one on a
// connection it never opened, and JUCE's own requests can fail late when a
// window ends under them. From the first call on, errors on this process's own
// connections (JUCE's, and those added below) are ignored; every other error
// goes on to the handler that was in place. Call on the message thread. This
// module then stays loaded, as the handler must outlive it.
void keepOwnXErrorsFromHost();

// Other connections of our own whose errors must not reach the host, as many
// as there are.
void addOwnXConnection (void* display);
void removeOwnXConnection (void* display);
