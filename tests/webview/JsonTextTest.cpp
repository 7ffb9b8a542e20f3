// JSON for the page must parse with a strict parser whatever bytes the values
// hold; JSON from the page is refused unread when JUCE's parser could not
// read it safely.
#include "editor/webview/JsonText.h"
#include "editor/webview/WebBrowserView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// What a strict parser insists on: valid UTF-8 and no raw control character.
void expectStrict (const std::string& json)
{
    // Checks the full byte count rather than stopping at a NUL. The bytes of a multi-byte UTF-8
    // sequence are all 0x80 or above, so the second check fails only on raw ASCII control bytes.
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
        // The raw values hold no NUL, so reading them as C strings loses nothing.
        const auto json = jsonText::write (juce::String::fromUTF8 (c.raw));
        EXPECT_EQ (json, c.json) << c.raw;
        expectStrict (json);
    }

    // A String ends at NUL: one inside the bytes of a file is replaced, so
    // the text after it is not lost.
    const char withNul[] = { 'x', 0, 'y' };
    // The array has no terminator; the length 3 lets fromUntrustedUtf8 read past the NUL, and the
    // expected text holds the same three bytes as r in the next test between x and y.
    EXPECT_EQ (jsonText::write (jsonText::fromUntrustedUtf8 (withNul, 3)), "\"x\xef\xbf\xbdy\"");
}

TEST (JsonTextTest, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    // r is U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xef\xbf\xbd";
    // The expected texts fix how many replacement characters each bad input yields: one for each
    // lone byte, one per byte for the two-, three- and four-byte sequences, and none for the valid
    // four-byte character in the last case.
    for (const auto& c : { Case { "a\xff"
                                  "b",
                                  "a" + r + "b" },
                           Case { "\xc3", r }, Case { "\xc0\xaf", r + r },
                           Case { "\xed\xa0\x80", r + r + r }, Case { "\xf4\x90\x80\x80", r + r + r + r },
                           Case { "ok \xf0\x9f\x8e\xb5", "ok \xf0\x9f\x8e\xb5" } })
    {
        // Given a pointer and a size, so the input need not end in NUL.
        const auto text = jsonText::fromUntrustedUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text.toStdString(), c.text);
        // Whatever replaced the bad bytes must still write as strict JSON.
        expectStrict (jsonText::write (text));
    }
}

TEST (JsonTextTest, ValuesKeepTheirShapeAndOrder)
{
    // Each raw DynamicObject is handed to a juce::var, which holds it by reference count.
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("name", "bell\x07");
    inner->setProperty ("n", 3);
    auto* outer = new juce::DynamicObject();
    // The empty var in the list must come out as null.
    outer->setProperty ("list", juce::Array<juce::var> { juce::var (inner), juce::var (true), juce::var() });
    // 2^40 = 1099511627776 does not fit an int and must be written with every digit.
    outer->setProperty ("big", juce::int64 (1) << 40);
    outer->setProperty ("x", 0.5);
    // NaN and infinity have no JSON spelling; the expected text writes both as null.
    outer->setProperty ("nan", std::nan (""));
    outer->setProperty ("inf", HUGE_VAL);

    const auto json = jsonText::write (juce::var (outer));
    // Properties come out in the order they were set, with no blanks between tokens.
    EXPECT_EQ (json, R"({"list":[{"name":"bell\u0007","n":3},true,null],"big":1099511627776,"x":0.5,"nan":null,"inf":null})");
    EXPECT_EQ (juce::JSON::parse (juce::String (json))["list"][0]["name"].toString(), "bell\x07");
}

TEST (JsonTextTest, TheEventScriptCarriesStrictJson)
{
    auto* payload = new juce::DynamicObject();
    // The payload's property is itself JSON text holding a raw bell, so the script carries JSON
    // inside a JSON string.
    payload->setProperty ("json", "{\"name\":\"a\x07\"}");
    const auto script = WebBrowserView::scriptForEvent ("quillmerePresets", juce::var (payload));
    EXPECT_EQ (script.find ("\\a"), std::string::npos) << script;
    EXPECT_NE (script.find ("\\\\u0007"), std::string::npos) << script;
    // The whole script, not just the payload, must pass the strict check.
    expectStrict (script);
}

std::string nested (int depth)
{
    // For example nested (3) is "[[[]]]", three deep by depthOf.
    return std::string (std::size_t (depth), '[') + std::string (std::size_t (depth), ']');
}

std::string repeated (const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// How deep the parsed value nests.
int depthOf (const juce::var& v)
{
    // A scalar counts 0; an array or object counts one more than its deepest member, so [[]] gives
    // 2 and {"a":{}} gives 2.
    int inner = 0;
    if (auto* array = v.getArray())
    {
        for (const auto& item : *array)
            inner = std::max (inner, depthOf (item));
    }
    else if (auto* object = v.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            inner = std::max (inner, depthOf (property.value));
    }
    else
    {
        return 0;
    }
    return inner + 1;
}

TEST (JsonTextTest, TextIsReadAsJucesParserReadsItBeforeItParses)
{
    struct Case
    {
        const char* name;
        std::string text;
        int limit;
        bool safe;
    };
    // Depth counts arrays and objects alike: nested (64) passes a limit of 64 and nested (65) does
    // not, and the object-and-array text, four deep, passes at 4 and fails at 3. Brackets inside
    // double- or single-quoted strings do not count, nor do escaped quotes, a quote of the other
    // kind, or closers inside a string; a string cut off at a backslash is read to its end, a
    // top-level string hides what follows, and nothing after the first complete value is looked
    // at.
    const Case cases[] = {
        { "at the limit", nested (64), 64, true },
        { "one past the limit", nested (65), 64, false },
        { "far past the limit", nested (100000), 64, false },
        { "objects and arrays", R"({"a":{"b":[1,{}]}})", 4, true },
        { "objects and arrays past", R"({"a":{"b":[1,{}]}})", 3, false },
        { "brackets in a double-quoted string", "[\"" + std::string (500, '[') + "\"]", 1, true },
        { "brackets in a single-quoted string", "['" + std::string (500, '[') + "']", 1, true },
        { "escaped quotes stay inside", R"(["\"[[[[", '\'[[[['])", 1, true },
        { "many escapes, then depth", "[\"" + repeated ("\\\"[\\\\", 100000) + "\"," + nested (65) + "]", 64, false },
        { "a backslash at the very end", "[\"[[[\\", 1, true },
        { "a double quote inside single quotes", "['\"', " + nested (60000) + "]", 64, false },
        { "a single quote inside double quotes", "[\"'\", " + nested (60000) + "]", 64, false },
        { "stray closers in a single-quoted string", "['" + std::string (60000, ']') + "', " + nested (60000) + "]", 64, false },
        { "stray closers in a double-quoted string", "[\"" + std::string (60000, ']') + "\", " + nested (60000) + "]", 64, false },
        { "the text after the first value is never read", "[]" + std::string (60000, ']') + nested (60000), 64, true },
        { "a top level that is no array or object", "\"" + nested (60000), 1, true },
        { "brackets spelt in overlong UTF-8", "[" + repeated ("\xc1\x9b", 60000), 64, false },
        { "a truncated sequence that reads as a blank", "[\xe0\xa0\"" + nested (60000) + "]", 64, false },
        { "NUL", std::string ("[1,\0]", 6), 4, false },
        { "18 digits", "[123456789012345678,-123456789012345678]", 4, true },
        { "19 digits", "[1234567890123456789]", 4, false },
        { "19 digits after a minus", "[-1234567890123456789]", 4, false },
        { "19 digits before a point", "[1234567890123456789.5]", 4, false },
        { "long fractions as the page writes them", "[0.0000012345678901234567,1.5e-7,1e+21]", 4, true },
        { "an exponent of nine digits", "[1e123456789,2E-000000000000123456789]", 4, true },
        { "an exponent of ten digits", "[1.5e1234567890]", 4, false },
        { "digits in strings are text", R"(["12345678901234567890123", '1e12345678901'])", 4, true },
        { "a minus without a digit", "[-]", 4, false },
        { "a minus before a letter", R"({"a":-x})", 4, false },
        { "a minus, blanks, a digit", "[- 5]", 4, true },
    };
    // Refused whatever the depth: overlong UTF-8 spellings of brackets, a truncated sequence
    // before a quote, and a NUL. Numbers outside strings are judged too: a run of 19 digits is
    // refused, signed or before a point, while 18 pass; an exponent of nine digits passes, even
    // after leading zeros, and ten are refused; a minus needs a digit after it, blanks allowed
    // between.
    for (const auto& c : cases)
    {
        // Names the case in any failure, since the texts themselves run to hundreds of thousands
        // of characters.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (jsonText::safeForParser (c.text, c.limit), c.safe);
    }
}

// The page's messages take numbers sent as text: JUCE reads those with an int
// exponent and negates the whole numbers it sums, neither checked. Under the
// sanitizers, every text let through converts without overflowing.
TEST (JsonTextTest, NumbersSentAsTextAreReadOnlyWhereJuceCanReadThem)
{
    const std::string hundredDigits (100, '9');
    // The cases fix where the line falls: exponents of up to nine digits pass, 100 do not, even
    // after text that reads as a number, and 100 digits before the point pass. The smallest int,
    // -6442450944 (which is -2^31 - 2^32, so the smallest int in its low 32 bits) and the smallest
    // int64 are refused, while 2^64 unsigned passes.
    const struct
    {
        const char* what;
        std::string value;
        bool read;
    } cases[] = {
        { "a plain number", "0.25", true },
        { "blanks and a sign first", " \t+1.5e-7", true },
        { "an exponent of nine digits", "1e999999999", true },
        { "nine digits after leading zeros", "2.5E-000000000000999999999", true },
        { "an exponent of 100 digits", "1e" + hundredDigits, false },
        { "a negative exponent of 100 digits", "-0.5e-" + hundredDigits, false },
        { "a 100-digit exponent after text that reads as a number", "  7." + hundredDigits + "E+" + hundredDigits + "x", false },
        { "100 digits before the point", hundredDigits + ".5", true },
        { "the smallest int", "-2147483648", false },
        { "one above it", "-2147483647", true },
        { "the smallest int, wrapped", "-6442450944", false },
        { "the smallest int64", "-9223372036854775808", false },
        { "the largest int64 and more, unsigned", "18446744073709551616", true },
        { "text", "drive", true },
        { "text that starts like a number", "1e2 and more", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Judged first on the bare value, then on the same value inside page messages.
        EXPECT_EQ (jsonText::readsAsNumberSafely (juce::String (c.value)), c.read);

        // As the page sends it, in a value, a list and a nested object.
        for (const auto& message : { "{\"type\":\"hostParam\",\"t\":\"drive\",\"v\":\"" + c.value + "\"}",
                                     "{\"type\":\"params\",\"p\":{\"a\":[1,{\"b\":\"" + c.value + "\"}]}}" })
        {
            // A void result means parseChecked refused the message; it must refuse exactly when
            // the bare value is refused.
            const auto parsed = jsonText::parseChecked (message, WebBrowserView::maxPageMessageDepth);
            EXPECT_EQ (! parsed.isVoid(), c.read) << message;
            if (parsed.isVoid())
                continue;
            // Takes the value back out of whichever of the two messages this is.
            const auto text = parsed.getProperty ("type", {}) == "hostParam" ? parsed["v"] : parsed["p"]["a"][1]["b"];
            // Converting to double, int, int64 and bool runs JUCE's number reading on the text
            // that was let through; none of it may read as NaN.
            EXPECT_FALSE (std::isnan (double (text)));
            juce::ignoreUnused (int (text), juce::int64 (text), bool (text));
        }
    }
}

// Whatever the check lets through parses without going deeper than the limit
// (under the sanitizers: without overflowing a number either).
TEST (JsonTextTest, MutatedMessagesThatPassParseWithinTheLimit)
{
    // Holds a single-quoted string, a negative exponent, and a string with a closer and an escaped
    // quote inside; by depthOf it nests five deep, one past the limit below.
    const std::string seed = R"({"type":"params","p":{"drive":0.5,"list":[1,'x',[-2e3,{"k":"]\"}"}]]}})";
    const std::string alphabet[] = { "[", "]", "{", "}", "\"", "'", "\\", "-", "9", "e", ".", ",", ":", " ", "\xc1\x9b", "\xe0\xa0" };
    // A fixed seed gives the same 20000 mutations on every run, so a failure can be repeated.
    std::mt19937 random (99);
    constexpr int limit = 4;
    int passed = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text = seed;
        // Each round makes 1 to 12 edits to a fresh copy of the seed.
        for (int edits = 1 + int (random() % 12); --edits >= 0;)
        {
            const auto at = random() % (text.size() + 1);
            const auto& piece = alphabet[random() % std::size (alphabet)];
            // at may equal the size, so an insert can append; an erase needs at below the size.
            // One insert in four repeats the piece's first byte eight times, building long runs of
            // brackets or digits.
            if (random() % 3 == 0 && at < text.size())
                text.erase (at, 1);
            else
                text.insert (at, random() % 4 == 0 ? std::string (8, piece[0]) : piece);
        }
        if (! jsonText::safeForParser (text, limit))
            continue;
        ++passed;
        juce::var parsed;
        // A text JUCE then rejects is fine; only a value it accepts must stay within the limit.
        if (juce::JSON::parse (juce::String::fromUTF8 (text.data(), int (text.size())), parsed).wasOk())
        {
            EXPECT_LE (depthOf (parsed), limit) << text;
        }
    }
    // Guards against a check that passes this test by refusing nearly everything.
    EXPECT_GT (passed, 1000);
}
} // namespace
