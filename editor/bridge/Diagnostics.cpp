/*
 * Builds the plain-text report behind the fallback panel's copy button and the system line it
 * uses. Each fact goes on its own line, the lines are joined with newlines, and `dot` separates
 * the facts within a line.
 */
#include "Diagnostics.h"

#include "PageFrame.h"

namespace
{
const juce::String dot { juce::CharPointer_UTF8 (" \xc2\xb7 ") };
}

juce::String buildDiagnostics (const DiagnosticsInfo& info)
{
    juce::StringArray lines;
    // The title's suffix tells apart an interface that ran and then stopped from one that never
    // started.
    lines.add ("QUILLMERE " + pluginVersionText
               + juce::String (juce::CharPointer_UTF8 (info.engineStopped ? " \xe2\x80\x94 interface stopped" : " \xe2\x80\x94 interface did not start")));
    lines.add ("What we saw: " + info.reason);
    if (info.loadError.isNotEmpty())
        lines.add ("Load error: " + info.loadError);
    lines.add ("Resources served: " + juce::String (info.resourcesServed));
    lines.add ("Window: " + juce::String (info.showing ? "on screen" : "hidden") + dot
               + (info.hasNativeWindow ? "attached" : "no native window")
               + (info.rebuiltOnce ? dot + "web view rebuilt once" : juce::String()));
    // Shows the version when it is known, "not known yet" while the question is pending, and
    // otherwise the lowercase hex code, so code 255 prints as 0xff.
    lines.add ("WebKitGTK runtime: "
               + (info.runtimeVersion.isNotEmpty() ? info.runtimeVersion
                  : info.runtimePending            ? juce::String ("not known yet")
                                                   : "not found (0x" + juce::String::toHexString ((juce::int64) info.runtimeCode).toLowerCase() + ")"));
    // The probe line appears only once a probe started, and the page state is added only when it
    // is non-empty.
    if (info.probeStarted)
        lines.add ("Probe: environment " + info.probeEnvironment + dot + "view " + info.probeView
                   + (info.pageState.isNotEmpty() ? dot + info.pageState : juce::String()));
    lines.add ("Format: " + info.format);
    lines.add ("Host: " + info.host);
    lines.add ("System: " + info.system);
    // The rate is printed with no decimals, so 44100.0 shows as 44100.
    lines.add ("Sample rate: " + juce::String (info.sampleRate, 0));
    return lines.joinIntoString ("\n");
}

juce::String describeSystem()
{
    return describeSystem (juce::SystemStats::getOperatingSystemName(), juce::SystemStats::getDeviceDescription(),
                           juce::SystemStats::getCpuModel(), juce::SystemStats::getNumCpus());
}

juce::String describeSystem (const juce::String& os, const juce::String& device, const juce::String& cpu, int cores)
{
    // Linux has no device description; the processor model stands in, and a
    // part nobody could learn is left out rather than shown empty.
    juce::StringArray parts;
    parts.add (os.trim());
    parts.add (device.trim().isNotEmpty() ? device.trim() : cpu.trim());
    parts.add (juce::String (cores) + " cores");
    // A blank OS together with a blank device and processor leaves only "8 cores".
    parts.removeEmptyStrings();
    return parts.joinIntoString (dot);
}
