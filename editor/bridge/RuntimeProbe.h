#pragma once

#include <juce_core/juce_core.h>

// "0x" and the code as eight lower-case hexadecimal digits.
juce::String formatHResult (juce::uint32 code);

// What the web view layer has learnt about its helper program (which loads
// the WebKitGTK runtime) and about this editor's view in it.
struct RuntimeFacts
{
    enum class Stage
    {
        pending,
        ok,
        failed,
        refused
    };

    Stage helper = Stage::pending; // the helper started and said hello
    juce::uint32 helperCode = 0;   // exit status or errno when it did not
    juce::String runtimeVersion;   // WebKitGTK's version from the hello

    Stage view = Stage::pending; // the helper opened a web view for the editor
    juce::uint32 viewCode = 0;
};

// Turns those facts into the short status texts of the diagnostics. The probe
// runs at most once per editor; its texts never change what the editor does.
class RuntimeProbe
{
public:
    enum class Status
    {
        notRun,
        waiting,
        ok,
        failed,
        refused,
        noNativeWindow
    };

    void start (bool hasNativeWindow);
    void update (const RuntimeFacts& facts);

    bool started = false;
    // The texts shown, kept in step with the statuses below.
    juce::String environment { "not run" };
    juce::String view { "not run" };

private:
    struct Result
    {
        Status status = Status::notRun;
        juce::uint32 code = 0;
    };

    static Result resultFor (RuntimeFacts::Stage stage, juce::uint32 code);
    static juce::String describe (const Result& result);

    bool nativeWindow = false;
    Result environmentResult, viewResult;
};
