#pragma once

#include "ResourceProvider.h"

// One GET of a remote service's address, bounded by the limits in `remote`:
// the connection time-out, the redirects followed, the body's size and the
// time for the whole exchange. The service's status and body are passed on as
// they are; no answer, a cut-off body or a limit exceeded gives no resource.
std::optional<WebResource> fetchRemote (const juce::String& url, const juce::String& mimeType,
                                        const RemoteServices& remote);
