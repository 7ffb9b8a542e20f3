/*
 * Wires the bridge to the editor and its web view through lambdas, and gathers what the web view
 * and the host know for the probe and the diagnostics. Each emit first runs canEmit, which asks
 * webView afresh. A rebuilt view is picked up that way, and a missing, hidden or failed one drops
 * the event and reports false.
 */
#include "EditorLink.h"

#include "editor/webview/WebBrowserView.h"

#include "Diagnostics.h"
#include "ExternalOpener.h"

BridgeEditor bindEditor (juce::AudioProcessorEditor& editor,
                         std::function<WebBrowserView*()> webView,
                         std::function<void()> removeFallback,
                         X11KeyForwarder& keys)
{
    BridgeEditor link;

    // A view whose helper never started drops every event.
    link.canEmit = [webView] {
        auto* view = webView();
        return view != nullptr && view->isVisible() && view->getStartError().isEmpty();
    };
    link.emit = [webView, canEmit = link.canEmit] (const juce::Identifier& id, const juce::var& payload) {
        if (! canEmit())
            return false;
        // canEmit has just checked webView() for null, so the pointer is used here without another
        // check.
        webView()->emitEventIfBrowserIsVisible (id, payload);
        return true;
    };
    link.emitFrame = [webView, canEmit = link.canEmit] (const juce::Identifier& id, const juce::var& payload) {
        if (! canEmit())
            return false;
        webView()->emitFrameIfBrowserIsVisible (id, payload);
        return true;
    };
    link.getBounds = [&editor] { return editor.getLocalBounds(); };
    link.getConstrainer = [&editor] { return editor.getConstrainer(); };
    link.setSize = [&editor] (int w, int h) { editor.setSize (w, h); };
    link.removeFallback = std::move (removeFallback);
    // Keys go to the X window the editor's peer has when the key arrives, or 0 when it has none.
    link.forwardHostKey = [&editor, &keys] (const HostKeyReport& key) { keys.forward (nativeWindowOf (editor), key); };
    // openHttpsAddress checks the whole address again and opens only well-formed https addresses.
    link.openUrl = [] (const juce::String& url) { openHttpsAddress (url); };
    return link;
}

RuntimeFacts runtimeFactsOf (const WebBrowserView* view)
{
    RuntimeFacts facts;
    if (view == nullptr)
        return facts;

    facts.runtimeVersion = view->getRuntimeVersion();
    // A known version means the helper ran. A start error with no version marks it failed with
    // code 1, and neither one leaves the helper at its default.
    if (facts.runtimeVersion.isNotEmpty())
        facts.helper = RuntimeFacts::Stage::ok;
    else if (view->getStartError().isNotEmpty())
    {
        facts.helper = RuntimeFacts::Stage::failed;
        facts.helperCode = 1;
    }

    // The embedded plug is the view's only child once the helper opened it.
    if (view->getNumChildComponents() > 0)
        facts.view = RuntimeFacts::Stage::ok;
    return facts;
}

uintptr_t nativeWindowOf (const juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return (uintptr_t) peer->getNativeHandle();
    return 0;
}

void addHostFacts (DiagnosticsInfo& info, const juce::AudioProcessor& processor)
{
    info.format = juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
    info.host = juce::PluginHostType().getHostDescription();
    info.system = describeSystem();
    info.sampleRate = processor.getSampleRate();
}
