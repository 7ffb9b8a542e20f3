// The built standalone program as a user meets it, under a private X server
// with twm: its settings survive SIGTERM and a crash, a damaged settings file
// neither stops it nor stays, a read-only one is left alone, it says when
// there is no display, resizing never moves its window down the screen, and
// a larger size keeps the window whole in the work area.
#include "HangGuard.h"
#include "StandaloneRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

// X11's names come after every other header.
#include "tests/editor/WorkArea.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
struct Home
{
    juce::File folder { juce::String (makeTempFolder ("quillmere-standalone-home-")) };
    ~Home() { folder.deleteRecursively(); }
};

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Points of the page at its opening size (the editor's own pixels).
const juce::Point<int> crunchKnob { 738, 260 };
const juce::Rectangle<int> crunchValue { 790, 262, 60, 20 };
const juce::Point<int> grip { 1190, 778 };
const juce::Point<int> playButton { 691, 694 };
const juce::Point<int> headerGround { 1050, 27 }; // light, unless the tour dims the page

float savedParameter (const juce::ValueTree& state, const char* id)
{
    for (const auto& param : state.getChildWithName ("QuillmereParams"))
        if (param.getProperty ("id").toString() == id)
            return static_cast<float> (param.getProperty ("value"));
    return -1.0f;
}

// Starts the program and waits for its page: the Crunch knob drawn.
bool startAndWaitForPage (StandaloneRun& run, ProgramScreen& screen)
{
    if (! run.start() || ! screen.waitForFramedWindow (hangGuardMs))
        return false;
    return ProgramScreen::waitUntil ([&] {
        const auto editor = screen.editorBounds();
        if (editor.getWidth() < 900)
            return false;
        const auto knob = screen.grab (juce::Rectangle<int> (3, 3).withCentre (editor.getPosition() + crunchKnob));
        return knob.size() == 9 && (knob[4] & 0xff) < 0x60; // the knob's dark face, not the page's light ground
    },
                                     hangGuardMs);
}

// Closes the tour if it is open: it dims the whole page, the header too.
bool closeTour (ProgramScreen& screen)
{
    const auto header = screen.editorBounds().getPosition() + headerGround;
    return ProgramScreen::waitUntil ([&] {
        screen.moveTo (header);
        screen.press ("Escape");
        return ProgramScreen::waitUntil ([&] {
            const auto pixel = screen.grab ({ header.x, header.y, 1, 1 });
            return pixel.size() == 1 && (pixel[0] >> 16) > 0xa0;
        },
                                         1000);
    },
                                     hangGuardMs);
}

// Turns the Crunch knob up one step and waits until the page shows the new value.
bool turnCrunchUp (ProgramScreen& screen)
{
    if (! closeTour (screen))
        return false;
    const auto editor = screen.editorBounds().getPosition();
    const auto before = screen.grab (crunchValue + editor);
    return ProgramScreen::waitUntil ([&] {
        screen.wheelUp (editor + crunchKnob);
        return ProgramScreen::waitUntil ([&] { return screen.grab (crunchValue + editor) != before; }, 1000);
    },
                                     hangGuardMs);
}
// Drags the page's grip by dx and waits for the window to take the new size.
bool resizeWithGrip (ProgramScreen& screen, int dx)
{
    const auto before = screen.windowBounds();
    const auto editor = screen.editorBounds();
    const auto corner = editor.getPosition() + grip * editor.getWidth() / 1200;
    screen.drag (corner, corner + juce::Point<int> (dx, dx * 2 / 3));
    return ProgramScreen::waitUntil ([&] { return screen.windowBounds().getWidth() != before.getWidth(); }, hangGuardMs);
}
// A program in a home of its own, and the screen it shows on.
struct StandaloneProgram : testing::Test
{
    Home home;
    StandaloneRun run { home.folder };
    ProgramScreen screen;
};
} // namespace

TEST_F (StandaloneProgram, SigtermKeepsAChangeMadeJustBefore)
{
    ASSERT_TRUE (startAndWaitForPage (run, screen));
    ASSERT_TRUE (turnCrunchUp (screen));
    // The page's messages arrive in order: once the window takes the size the
    // page asked for after the change, the change has arrived too.
    ASSERT_TRUE (resizeWithGrip (screen, -60));

    run.signal (SIGTERM);
    const auto status = run.waitForExit (hangGuardMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << run.errorOutput();
    const auto state = run.savedState();
    ASSERT_TRUE (state.isValid()) << run.settingsFile().loadFileAsString();
    EXPECT_GT (savedParameter (state, "crunch"), 0.25f);
}

TEST_F (StandaloneProgram, ACrashLosesAtMostTheLastFewSeconds)
{
    ASSERT_TRUE (startAndWaitForPage (run, screen));
    ASSERT_TRUE (turnCrunchUp (screen));

    // Written soon after the change, with nothing asked of the program.
    EXPECT_TRUE (ProgramScreen::waitUntil ([&] { return savedParameter (run.savedState(), "crunch") > 0.25f; }, hangGuardMs));
    run.signal (SIGKILL);
    ASSERT_TRUE (run.waitForExit (hangGuardMs).has_value());
    EXPECT_GT (savedParameter (run.savedState(), "crunch"), 0.25f);
    EXPECT_EQ (run.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary file is left";
}

TEST_F (StandaloneProgram, ADamagedSettingsFileNeitherStopsTheProgramNorStays)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* said;
        bool copyKept;
    } cases[] = {
        { "a damaged saved state",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
          "  <VALUE name=\"filterState\" val=\"-1.AAAAAAAAAAAAAAAA\"/>\n</PROPERTIES>\n",
          "damaged", false },
        // 700 KB, which JUCE's parser would read one recursion per level.
        { "a file nested 100,000 deep", "<PROPERTIES><VALUE name=\"audioSetup\">" + nested (100000) + "</VALUE></PROPERTIES>",
          "was not read (refused too deep); a copy is kept", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Home caseHome;
        StandaloneRun caseRun (caseHome.folder);
        const auto settings = caseRun.settingsFile();
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.replaceWithData (c.text.data(), c.text.size()));

        ASSERT_TRUE (startAndWaitForPage (caseRun, screen)) << caseRun.errorOutput();
        EXPECT_TRUE (caseRun.errorOutput().contains (c.said)) << caseRun.errorOutput();
        const auto copy = settings.getSiblingFile ("QUILLMERE.settings.refused");
        EXPECT_EQ (copy.existsAsFile(), c.copyKept);
        if (c.copyKept)
        {
            EXPECT_EQ (copy.loadFileAsString().toStdString(), c.text);
        }
        caseRun.signal (SIGTERM);
        const auto status = caseRun.waitForExit (hangGuardMs);
        ASSERT_TRUE (status.has_value());
        EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0);
        EXPECT_EQ (caseRun.savedState().getType().toString(), "Quillmere") << "the next start restores what this one held";
    }
}

TEST_F (StandaloneProgram, AReadOnlySettingsFileIsKeptAsItIsAndTheProgramSaysItCannotSave)
{
    const auto settings = run.settingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const std::string text = "<PROPERTIES><VALUE name=\"windowX\" val=\"40\"/></PROPERTIES>";
    ASSERT_TRUE (settings.replaceWithData (text.data(), text.size()));
    ASSERT_TRUE (settings.setReadOnly (true));

    ASSERT_TRUE (startAndWaitForPage (run, screen)) << run.errorOutput();
    EXPECT_TRUE (run.errorOutput().contains ("is read-only: the settings cannot be saved")) << run.errorOutput();
    ASSERT_TRUE (turnCrunchUp (screen));
    run.signal (SIGTERM);
    ASSERT_TRUE (run.waitForExit (hangGuardMs).has_value());
    EXPECT_EQ (settings.loadFileAsString().toStdString(), text);
    struct stat st
    {};
    ASSERT_EQ (::stat (settings.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0222, 0u) << "still read-only";
    EXPECT_EQ (settings.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST_F (StandaloneProgram, WithoutADisplayItSaysSoAndEndsWithAnError)
{
    ASSERT_TRUE (run.start (false));
    const auto status = run.waitForExit (hangGuardMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 1);
    EXPECT_EQ (run.errorOutput(), "no X display (DISPLAY is not set)\n");
}

TEST_F (StandaloneProgram, AResizeNeverMovesTheWindowDownTheScreen)
{
    ASSERT_TRUE (startAndWaitForPage (run, screen));
    ASSERT_TRUE (closeTour (screen));
    const auto where = screen.windowBounds().getPosition();

    // Smaller and back with the page's grip, twice: each size is set by the
    // page, as a page load sets it.
    for (const int step : { -150, 150, -150, 150 })
    {
        ASSERT_TRUE (resizeWithGrip (screen, step));
        EXPECT_EQ (screen.windowBounds().getPosition().toString(), where.toString()) << "after a resize by " << step;
    }
    run.signal (SIGTERM);
    ASSERT_TRUE (run.waitForExit (hangGuardMs).has_value());

    // And it opens again where it was.
    StandaloneRun again (home.folder);
    ASSERT_TRUE (startAndWaitForPage (again, screen));
    EXPECT_EQ (screen.windowBounds().getPosition().toString(), where.toString());
}

TEST_F (StandaloneProgram, ALargerSizeKeepsTheWholeWindowInTheWorkArea)
{
    // A panel takes the screen's last rows, as a desktop's does.
    const juce::Rectangle<int> workArea (0, 0, 1600, 1150);
    PublishedWorkArea published (workArea.getX(), workArea.getY(), workArea.getWidth(), workArea.getHeight());
    const auto settings = run.settingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES><VALUE name=\"windowX\" val=\"150\"/>"
                                           "<VALUE name=\"windowY\" val=\"320\"/></PROPERTIES>"));

    ASSERT_TRUE (startAndWaitForPage (run, screen));
    ASSERT_TRUE (closeTour (screen));
    ASSERT_TRUE (workArea.contains (screen.frameBounds())) << screen.frameBounds().toString();

    // Wider by 250 where it stands: past the work area's right edge and bottom.
    ASSERT_TRUE (resizeWithGrip (screen, 250));
    EXPECT_TRUE (ProgramScreen::waitUntil ([&] { return workArea.contains (screen.frameBounds()); }, hangGuardMs))
        << screen.frameBounds().toString();
    EXPECT_GT (screen.windowBounds().getWidth(), 1300);
}

TEST_F (StandaloneProgram, PlayWithoutAnAudioOutputOpensTheAudioSettingsOnce)
{
    run.withoutAudioDevices = true;
    ASSERT_TRUE (startAndWaitForPage (run, screen));
    ASSERT_TRUE (closeTour (screen));

    // The first press loads a starter loop and asks to play it.
    const auto play = screen.editorBounds().getPosition() + playButton;
    screen.click (play);
    ASSERT_TRUE (ProgramScreen::waitUntil ([&] { return screen.countWindowsNamed ("Audio/MIDI Settings") == 1; }, hangGuardMs));

    // Two more presses; the page's messages arrive in order, so once the
    // window takes the size the page asked for after them, both were handled.
    screen.click (play);
    screen.click (play);
    ASSERT_TRUE (resizeWithGrip (screen, -60));
    EXPECT_EQ (screen.countWindowsNamed ("Audio/MIDI Settings"), 1);
}
