#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Moves a file to the freedesktop trash, so a deleted preset can be restored
// from the file manager. False when the file stays where it was.
bool moveFileToTrash (const juce::File& file);

// The same for a path given as the file system's own bytes, which need not
// be UTF-8.
bool moveFileToTrash (const std::string& path);
