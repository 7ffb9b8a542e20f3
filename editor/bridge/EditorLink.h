#pragma once

#include "PageBridge.h"
#include "RuntimeProbe.h"
#include "X11KeyForwarder.h"

#include <juce_audio_processors/juce_audio_processors.h>

class WebBrowserView;

// The bridge's view of the editor and its web view. `webView` is asked on
// every call, since a rebuild replaces the web view; `removeFallback` deletes
// the panel if one is shown. The editor owns the bridge, so references hold.
BridgeEditor bindEditor (juce::AudioProcessorEditor& editor,
                         std::function<WebBrowserView*()> webView,
                         std::function<void()> removeFallback,
                         X11KeyForwarder& keys);

// What the web view layer knows about its helper and this view, for the probe.
RuntimeFacts runtimeFactsOf (const WebBrowserView* view);

struct DiagnosticsInfo;

// Format, host, system and sample rate for the diagnostics.
void addHostFacts (DiagnosticsInfo& info, const juce::AudioProcessor& processor);

// The X window of the editor's peer, 0 without one.
uintptr_t nativeWindowOf (const juce::Component& component);
