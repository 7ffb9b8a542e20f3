#include "RuntimeProbe.h"

namespace
{
juce::String statusFor (RuntimeFacts::Stage stage, juce::uint32 code)
{
    switch (stage)
    {
        case RuntimeFacts::Stage::ok:      return "ok";
        case RuntimeFacts::Stage::failed:  return "failed " + formatHResult (code);
        case RuntimeFacts::Stage::refused: return "refused " + formatHResult (code);
        case RuntimeFacts::Stage::pending: break;
    }
    return "waiting";
}
} // namespace

juce::String formatHResult (juce::uint32 code)
{
    return "0x" + juce::String::toHexString ((juce::int64) code).toLowerCase().paddedLeft ('0', 8);
}

void RuntimeProbe::start (bool hasNativeWindow)
{
    if (started)
        return;
    started = true;
    nativeWindow = hasNativeWindow;
    environment = "waiting";
}

void RuntimeProbe::update (const RuntimeFacts& facts)
{
    if (! started)
        return;

    if (environment == "waiting")
        environment = statusFor (facts.helper, facts.helperCode);

    if (environment != "ok" || ! (view == "not run" || view == "waiting"))
        return;

    view = nativeWindow ? statusFor (facts.view, facts.viewCode) : juce::String ("no native window");
}
