#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QuitSignals;
class SettingsFile;
class SettingsKeeper;
class SettingsWriter;
class StandaloneWindow;

// The standalone program: JUCE's standalone window with the editor, whose
// settings are written soon after each change and again when the program
// ends, by its close button or by SIGTERM, SIGINT or SIGHUP. Without an X
// display it says so and ends with an error.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void fail (const juce::String& why);

    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<SettingsWriter> writer;
    std::unique_ptr<SettingsKeeper> keeper;
    std::unique_ptr<StandaloneWindow> window;
    std::unique_ptr<QuitSignals> signals;
};
