#pragma once

#include <juce_core/juce_core.h>

// Moves a file to the freedesktop trash, so a deleted preset can be restored
// from the file manager. False when the file stays where it was.
bool moveFileToTrash (const juce::File& file);
