/*
 * Turns the web view layer's RuntimeFacts into two status texts, one for the helper environment
 * and one for the editor's view, each kept beside a Result holding its code. start arms the probe
 * once and marks the environment as waiting. Each later update settles the environment first and
 * works out the view only after the environment is ok. Once a result leaves waiting it is not
 * recomputed, so later facts leave its text as it is.
 */
#include "RuntimeProbe.h"

juce::String formatHResult (juce::uint32 code)
{
    // For example, code 0x1f gives hex "1f", which is padded to "0000001f" and shown as
    // "0x0000001f".
    return "0x" + juce::String::toHexString ((juce::int64) code).toLowerCase().paddedLeft ('0', 8);
}

RuntimeProbe::Result RuntimeProbe::resultFor (RuntimeFacts::Stage stage, juce::uint32 code)
{
    switch (stage)
    {
        // A code that comes with ok is dropped, so describe never prints one.
        case RuntimeFacts::Stage::ok: return { Status::ok, 0 };
        case RuntimeFacts::Stage::failed: return { Status::failed, code };
        case RuntimeFacts::Stage::refused: return { Status::refused, code };
        case RuntimeFacts::Stage::pending: break;
    }
    // A pending stage maps to waiting, so update tries it again on the next call.
    return { Status::waiting, 0 };
}

juce::String RuntimeProbe::describe (const Result& result)
{
    switch (result.status)
    {
        case Status::notRun: return "not run";
        case Status::waiting: return "waiting";
        case Status::ok: return "ok";
        case Status::failed: return "failed " + formatHResult (result.code);
        case Status::refused: return "refused " + formatHResult (result.code);
        case Status::noNativeWindow: return "no native window";
    }
    jassertfalse;
    return {};
}

void RuntimeProbe::start (bool hasNativeWindow)
{
    if (started)
        return;
    started = true;
    nativeWindow = hasNativeWindow;
    environmentResult = { Status::waiting, 0 };
    environment = describe (environmentResult);
}

void RuntimeProbe::update (const RuntimeFacts& facts)
{
    if (! started)
        return;

    if (environmentResult.status == Status::waiting)
    {
        environmentResult = resultFor (facts.helper, facts.helperCode);
        environment = describe (environmentResult);
    }

    const bool viewSettled = ! (viewResult.status == Status::notRun || viewResult.status == Status::waiting);
    // If the environment failed or was refused, the view stays not run for good.
    if (environmentResult.status != Status::ok || viewSettled)
        return;

    // Without a native window the view is marked as such, whatever the facts say.
    viewResult = nativeWindow ? resultFor (facts.view, facts.viewCode) : Result { Status::noNativeWindow, 0 };
    view = describe (viewResult);
}
