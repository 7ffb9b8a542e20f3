#pragma once

// True when this process can reach an X display; a host may create an editor
// without one, and nothing that embeds a window may be built then.
bool hasXDisplay();
