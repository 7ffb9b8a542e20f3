/*
 * The JUCE application for the standalone program. initialise checks for an X display, then loads
 * and screens the settings. It then builds the writer, the window, the keeper and the signal
 * watcher, in that order. shutdown takes them apart in roughly reverse order and writes the final
 * settings on the message thread. The three quit signals reach systemRequestedQuit, the same path
 * as a system quit request.
 */
#include "processor/standalone/StandaloneApp.h"

#include "editor/webview/X11Support.h"
#include "processor/standalone/QuitSignals.h"
#include "processor/standalone/SettingsFile.h"
#include "processor/standalone/SettingsKeeper.h"
#include "processor/standalone/SettingsWriter.h"
#include "processor/standalone/StandaloneWindow.h"

#include <cstdio>
#include <cstring>

StandaloneApp::StandaloneApp() = default;
StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()
{
    return JucePlugin_Name;
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::fail (const juce::String& why)
{
    std::fprintf (stderr, "%s\n", why.toRawUTF8());
    // initialise returns right after fail, so none of the later members are made.
    setApplicationReturnValue (1);
    quit();
}

void StandaloneApp::initialise (const juce::String&)
{
    // Without DISPLAY, JUCE would try ":0", and without a display its window dies.
    const auto displayName = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (displayName.isEmpty())
        return fail ("no X display (DISPLAY is not set)");
    if (! hasXDisplay())
        return fail ("no X display (cannot open " + displayName + ")");

    // Constructing it reads and screens the file.
    settings = std::make_unique<SettingsFile>();
    if (const auto reading = settings->readResult(); std::strcmp (reading, "ok") != 0 && std::strcmp (reading, "none") != 0)
        std::fprintf (stderr, "QUILLMERE: %s was not read (%s); a copy is kept as %s, and the program starts at its defaults\n",
                      settings->getFile().getFullPathName().toRawUTF8(), reading,
                      settings->setAsideCopy().getFullPathName().toRawUTF8());
    // Done before the window is built from these settings, so a refused state is never restored.
    const auto verdict = settings->dropDamagedState();
    if (std::strcmp (verdict, "ok") != 0 && std::strcmp (verdict, "none") != 0)
        std::fprintf (stderr, "QUILLMERE: the saved state in %s is damaged and was not restored (%s)\n",
                      settings->getFile().getFullPathName().toRawUTF8(), verdict);

    writer = std::make_unique<SettingsWriter> (settings->getFile());
    if (writer->readOnly())
        std::fprintf (stderr, "QUILLMERE: %s is read-only: the settings cannot be saved\n",
                      writer->writtenFile().getFullPathName().toRawUTF8());
    window = std::make_unique<StandaloneWindow> (*settings);
    window->setVisible (true);

    // Made after the window, so keep has a window to watch.
    keeper = std::make_unique<SettingsKeeper> (*settings, *writer);
    keeper->keep (window.get());
    signals = std::make_unique<QuitSignals> ([this] (int) { systemRequestedQuit(); });
}

void StandaloneApp::shutdown()
{
    // Removed first, so no signal callback runs during teardown.
    signals.reset();
    // A null window means initialise failed early, and the keeper and writer were never made.
    if (window == nullptr)
        return;

    keeper->takeCurrent();
    keeper->keep (nullptr);
    // It stores its position, and its holder the audio setup, as it goes.
    window.reset();

    // The snapshot is taken after the window is gone, so it holds the position and audio setup
    // stored as the window closed, and the state from takeCurrent.
    if (! writer->writeNow (keeper->snapshot()))
        std::fprintf (stderr, "QUILLMERE: could not write %s%s\n", writer->writtenFile().getFullPathName().toRawUTF8(),
                      writer->readOnly() ? " (read-only)" : "");
    // The keeper refers to the writer, so it goes first; the writer's destructor joins its thread.
    keeper.reset();
    writer.reset();
}

void StandaloneApp::systemRequestedQuit()
{
    // As JUCE's own standalone program: modal dialogs close first.
    if (keeper != nullptr)
        keeper->takeCurrent();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // The retry goes through getInstance because the application may be gone 100 ms later.
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
