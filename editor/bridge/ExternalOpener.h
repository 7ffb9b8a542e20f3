#pragma once

#include <juce_core/juce_core.h>

// Opens addresses and folders in the user's default programs without a shell:
// xdg-open is started directly, with the address as its one argument, so no
// character of it is ever read as a command. (JUCE's own launchers run
// /bin/sh -c with the text inside.)

// True for a well-formed https address: "https://", a host of letters,
// digits, dots and hyphens with an optional port, then only characters an
// address may hold (percent escapes complete). No user name, no blanks,
// no quotes.
bool isOpenableHttpsAddress (const juce::String& url);

// Opens the address when it is a well-formed https address; false otherwise
// or when xdg-open could not be started.
bool openHttpsAddress (const juce::String& url);

// Shows an existing folder in the file manager.
bool openFolder (const juce::File& folder);
