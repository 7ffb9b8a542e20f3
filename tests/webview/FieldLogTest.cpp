#include "editor/webview/FieldLog.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
// The log is off unless asked for, and "0" or an empty value count as off.
TEST (FieldLogTest, WritesOneLineOnlyWhenAskedFor)
{
    struct Case
    {
        const char* setting; // null: not set
        const char* expected;
    };
    const Case cases[] = {
        { nullptr, "" },
        { "", "" },
        { "0", "" },
        { "1", "quillmere: refused page message\n" },
        { "yes", "quillmere: refused page message\n" },
    };

    for (const auto& c : cases)
    {
        if (c.setting == nullptr)
            ::unsetenv ("QUILLMERE_LOG");
        else
            ::setenv ("QUILLMERE_LOG", c.setting, 1);

        testing::internal::CaptureStderr();
        fieldLog (juce::String ("refused page message"));
        EXPECT_EQ (testing::internal::GetCapturedStderr(), c.expected) << (c.setting != nullptr ? c.setting : "unset");
    }
    ::unsetenv ("QUILLMERE_LOG");
}
} // namespace
