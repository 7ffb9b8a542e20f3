#include "Diagnostics.h"

#include "PageFrame.h"

namespace
{
const juce::String dot { juce::CharPointer_UTF8 (" \xc2\xb7 ") };
}

juce::String buildDiagnostics (const DiagnosticsInfo& info)
{
    juce::StringArray lines;
    lines.add ("QUILLMERE " + pluginVersionText + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 interface did not start")));
    lines.add ("What we saw: " + info.reason);
    if (info.loadError.isNotEmpty())
        lines.add ("Load error: " + info.loadError);
    lines.add ("Resources served: " + juce::String (info.resourcesServed));
    lines.add ("Window: " + juce::String (info.showing ? "on screen" : "hidden") + dot
               + (info.hasNativeWindow ? "attached" : "no native window")
               + (info.rebuiltOnce ? dot + "web view rebuilt once" : juce::String()));
    lines.add ("WebKitGTK runtime: "
               + (info.runtimeVersion.isNotEmpty()
                      ? info.runtimeVersion
                      : "not found (0x" + juce::String::toHexString ((juce::int64) info.runtimeCode).toLowerCase() + ")"));
    if (info.probeStarted)
        lines.add ("Probe: environment " + info.probeEnvironment + dot + "view " + info.probeView);
    lines.add ("Format: " + info.format);
    lines.add ("Host: " + info.host);
    lines.add ("System: " + info.system);
    lines.add ("Sample rate: " + juce::String (info.sampleRate, 0));
    return lines.joinIntoString ("\n");
}

juce::String describeSystem()
{
    return juce::SystemStats::getOperatingSystemName() + dot + juce::SystemStats::getDeviceDescription()
         + dot + juce::String (juce::SystemStats::getNumCpus()) + " cores";
}
