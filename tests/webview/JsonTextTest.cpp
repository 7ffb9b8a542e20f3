// JSON for the page must parse with a strict parser whatever bytes the values
// hold; JSON from the page is refused unread when nested too deep.
#include "editor/webview/JsonText.h"
#include "editor/webview/WebBrowserView.h"

#include <gtest/gtest.h>

namespace
{
// What a strict parser insists on: valid UTF-8 and no raw control character.
void expectStrict (const std::string& json)
{
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (json.c_str(), int (json.size()))) << json;
    for (unsigned char c : json)
        EXPECT_GE (c, 0x20) << json;
}

TEST (JsonTextTest, ControlCharactersAreEscapedAsJsonHasThem)
{
    struct Case
    {
        const char* raw;
        const char* json;
    };
    for (auto c : { Case { "a\x07"
                           "b",
                           R"("a\u0007b")" },
                    Case { "\x01\x1f\x7f", R"("\u0001\u001f\u007f")" },
                    Case { "\b\f\n\r\t", R"("\u0008\u000c\n\r\t")" }, Case { "q\"b\\", R"("q\"b\\")" },
                    Case { "\xe2\x80\xa8", R"("\u2028")" }, Case { "\xc3\xa9", "\"\xc3\xa9\"" } })
    {
        const auto json = jsonText::write (juce::String::fromUTF8 (c.raw));
        EXPECT_EQ (json, c.json) << c.raw;
        expectStrict (json);
    }

    // A String ends at NUL: one inside the bytes of a file is replaced, so
    // the text after it is not lost.
    const char withNul[] = { 'x', 0, 'y' };
    EXPECT_EQ (jsonText::write (jsonText::fromUntrustedUtf8 (withNul, 3)), "\"x\xef\xbf\xbdy\"");
}

TEST (JsonTextTest, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const std::string r = "\xef\xbf\xbd";
    for (const auto& c : { Case { "a\xff"
                                  "b",
                                  "a" + r + "b" },
                           Case { "\xc3", r }, Case { "\xc0\xaf", r + r },
                           Case { "\xed\xa0\x80", r + r + r }, Case { "\xf4\x90\x80\x80", r + r + r + r },
                           Case { "ok \xf0\x9f\x8e\xb5", "ok \xf0\x9f\x8e\xb5" } })
    {
        const auto text = jsonText::fromUntrustedUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text.toStdString(), c.text);
        expectStrict (jsonText::write (text));
    }
}

TEST (JsonTextTest, ValuesKeepTheirShapeAndOrder)
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("name", "bell\x07");
    inner->setProperty ("n", 3);
    auto* outer = new juce::DynamicObject();
    outer->setProperty ("list", juce::Array<juce::var> { juce::var (inner), juce::var (true), juce::var() });
    outer->setProperty ("big", juce::int64 (1) << 40);
    outer->setProperty ("x", 0.5);
    outer->setProperty ("nan", std::nan (""));
    outer->setProperty ("inf", HUGE_VAL);

    const auto json = jsonText::write (juce::var (outer));
    EXPECT_EQ (json, R"({"list":[{"name":"bell\u0007","n":3},true,null],"big":1099511627776,"x":0.5,"nan":null,"inf":null})");
    EXPECT_EQ (juce::JSON::parse (juce::String (json))["list"][0]["name"].toString(), "bell\x07");
}

TEST (JsonTextTest, TheEventScriptCarriesStrictJson)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("json", "{\"name\":\"a\x07\"}");
    const auto script = WebBrowserView::scriptForEvent ("quillmerePresets", juce::var (payload));
    EXPECT_EQ (script.find ("\\a"), std::string::npos) << script;
    EXPECT_NE (script.find ("\\\\u0007"), std::string::npos) << script;
    expectStrict (script);
}

TEST (JsonTextTest, NestingBeyondTheLimitIsRefusedBeforeParsing)
{
    const auto nested = [] (int depth) { return std::string (std::size_t (depth), '[') + std::string (std::size_t (depth), ']'); };
    struct Case
    {
        std::string text;
        int limit;
        bool ok;
    };
    for (const auto& c : { Case { nested (64), 64, true }, Case { nested (65), 64, false },
                           Case { nested (100000), 64, false }, Case { "{\"a\":{\"b\":[1,{}]}}", 4, true },
                           Case { "{\"a\":{\"b\":[1,{}]}}", 3, false },
                           Case { "\"" + std::string (500, '[') + "\"", 1, true },
                           Case { "[\"\\\"[[[[\"]", 1, true } })
        EXPECT_EQ (jsonText::nestsAtMost (c.text, c.limit), c.ok) << c.text.substr (0, 40) << " limit " << c.limit;
}
} // namespace
