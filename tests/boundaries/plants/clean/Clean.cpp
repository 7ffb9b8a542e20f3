// #include <processor/QuillmereProcessor.h>
#include "Clean.h"
#include "../clean/Clean.h"
#include <juce_audio_processors/juce_audio_processors.h>
