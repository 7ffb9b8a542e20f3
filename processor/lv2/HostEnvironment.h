#pragma once

// Debian's Audacity 3.2 sets SUIL_MODULE_DIR to an empty string, which makes
// the UI library it loads plug-in UIs with look for its wrappers in "/": no
// plug-in UI that needs one can open there. An empty value is removed so
// that the library falls back to its own folder; a value that names a folder
// is left as the host set it. Call from instantiate, which hosts call from
// their main thread before they build a UI.
void forgetEmptySuilModuleDir();
