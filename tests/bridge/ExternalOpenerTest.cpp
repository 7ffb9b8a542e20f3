// Addresses from the page and the preset folder are opened without a shell:
// a stand-in xdg-open on PATH records the arguments it got.
#include "editor/bridge/ExternalOpener.h"

#include "HangGuard.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST (ExternalOpenerTest, OnlyWellFormedHttpsAddressesAreOpened)
{
    struct Case
    {
        const char* url;
        bool ok;
    };
    // The accepted addresses include $, (, ), !, * and ', which a shell would act on, which is why
    // the next test checks that no shell sees them. The refused ones cover a wrong or upper-case
    // scheme, an empty host, a user part, an empty or non-numeric port, spaces, quotes, bad
    // percent escapes, backticks, a leading hyphen, a newline and angle brackets.
    for (auto c : { Case { "https://example.org", true }, Case { "https://example.org/a/b?x=1&y=%20#top", true },
                    Case { "https://sub.example.org:8443/p", true }, Case { "https://example.org/$(x)!*'", true },
                    Case { "http://example.org/", false }, Case { "HTTPS://example.org/", false },
                    Case { "https://", false }, Case { "https:///path", false }, Case { "https://user@example.org/", false },
                    Case { "https://example.org:/", false }, Case { "https://example.org:80a/", false },
                    Case { "https://exa mple.org/", false }, Case { "https://example.org/a b", false },
                    Case { "https://example.invalid/\"$(touch x)\"", false }, Case { "https://example.org/%zz", false },
                    Case { "https://example.org/%4", false }, Case { "https://example.org/`id`", false },
                    Case { "https://-example.org/", false }, Case { "https://example.org/\n", false },
                    Case { "https://example.org/<script>", false } })
        EXPECT_EQ (isOpenableHttpsAddress (c.url), c.ok) << c.url;
}

// Puts a script named xdg-open in a fresh temporary folder at the front of PATH, so the code under
// test runs it instead of any other opener.
struct FakeOpener
{
    FakeOpener()
    {
        folder = juce::File (juce::String (makeTempFolder ("quillmere-opener-")));
        record = folder.getChildFile ("record");
        const auto script = folder.getChildFile ("xdg-open");
        // The script writes its argument count and first argument to a .tmp file and then renames
        // it, so the record appears only once it is complete and waitForRecord never reads half of
        // it.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + ".tmp'\n"
                                                                                                           "mv '"
                                    + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "");
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // The arguments the stand-in got: their count, then the first.
    juce::StringArray waitForRecord()
    {
        // Polls every 10 ms up to the hang guard; if no record appears, the result is empty and
        // the comparison fails instead of hanging.
        const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (hangGuardMs);
        while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (10);
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder, record;
    juce::String oldPath;
};

TEST (ExternalOpenerTest, NoCharacterOfAnAddressReachesAShell)
{
    FakeOpener opener;
    const auto marker = opener.folder.getChildFile ("made-by-the-address");

    // The page's address with a command in quotes is refused outright.
    EXPECT_FALSE (openHttpsAddress ("https://example.invalid/\"$(touch " + marker.getFullPathName() + ")\""));

    // A well-formed address that a shell would still run a command from
    // reaches xdg-open as one argument, untouched.
    const auto tricky = "https://example.invalid/$(touch$IFS" + marker.getFullPathName() + ")";
    ASSERT_TRUE (isOpenableHttpsAddress (tricky));
    ASSERT_TRUE (openHttpsAddress (tricky));
    EXPECT_EQ (opener.waitForRecord(), juce::StringArray ("1", tricky));
    EXPECT_FALSE (marker.exists()) << "a shell ran part of the address";
}

TEST (ExternalOpenerTest, AFolderIsOpenedAsOneArgument)
{
    FakeOpener opener;
    const auto folder = opener.folder.getChildFile ("a \"quoted\" $(folder)");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (openFolder (folder));
    EXPECT_EQ (opener.waitForRecord(), juce::StringArray ("1", folder.getFullPathName()));
    // A folder that does not exist is refused.
    EXPECT_FALSE (openFolder (folder.getChildFile ("missing")));
}
} // namespace
