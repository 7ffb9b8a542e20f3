#pragma once

#include "editor/webview/WebResource.h"

#include <juce_core/juce_core.h>

#include <memory>

// A small page of our own served over the custom scheme: markup, script,
// stylesheet, a font and a loop. Every answer of the page comes back as a
// "vxToNative" message {"type": "uiState", "json": <answer as JSON text>},
// which the editor stores in the processor as the page state.
struct TestSite
{
    TestSite();

    WebResourceProvider provider();

    // The requests seen so far, as the provider got them.
    std::shared_ptr<juce::StringArray> requests = std::make_shared<juce::StringArray>();
};

// A mono 16-bit PCM WAV file of the given length.
juce::MemoryBlock makeWav (int frames, int sampleRate);

// The answer inside a page message of the test page, or void.
juce::var answerOf (const juce::var& message);
