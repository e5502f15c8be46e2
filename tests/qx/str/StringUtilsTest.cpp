/*
 * Covers the free string helpers of qx::str: prefix and suffix tests, case change, whitespace
 * checks, replacement, splitting, joining, trimming, integer text, duration formatting and line
 * wrapping. Most tests run a table of inputs through one helper. Several helpers also take
 * std::u16string.
 */
#include "qx/str/StringUtils.h"

#include <gtest/gtest.h>

#include <climits>

using namespace qx::str;
using Strings = std::vector<std::string>;

TEST(StringUtils, PrefixSuffixAndCase) {
    EXPECT_TRUE(startsWith("pib_idle", "pib_"));
    // An empty prefix or suffix always matches.
    EXPECT_TRUE(startsWith("pib", ""));
    EXPECT_FALSE(startsWith("pi", "pib"));
    EXPECT_FALSE(startsWith("xpib", "pib"));
    EXPECT_TRUE(endsWith("level.bin", ".bin"));
    EXPECT_TRUE(endsWith("abab", "ab"));
    EXPECT_TRUE(endsWith("x", ""));
    EXPECT_FALSE(endsWith("bin", ".bin"));
    EXPECT_FALSE(endsWith("a.bin.x", ".bin"));

    // Only ASCII letters change: the UTF-8 bytes of É and the single byte \xE9 pass through
    // unchanged.
    EXPECT_EQ(toLower("MiXeD 1\xC3\x89"), "mixed 1\xC3\x89");
    EXPECT_EQ(toUpper("MiXeD z\xE9"), "MIXED Z\xE9");
}

TEST(StringUtils, IsEmptyOrWhitespace) {
    EXPECT_TRUE(isEmptyOrWhitespace(u""));
    EXPECT_TRUE(isEmptyOrWhitespace(u" \t\n"));
    // A backslash followed by n, as two characters, counts as blank, while \r and a lone backslash
    // do not.
    EXPECT_TRUE(isEmptyOrWhitespace(u"\\n \\n"));
    EXPECT_FALSE(isEmptyOrWhitespace(u"\\"));
    EXPECT_FALSE(isEmptyOrWhitespace(u"\\ n"));
    EXPECT_FALSE(isEmptyOrWhitespace(u" \r"));
    EXPECT_FALSE(isEmptyOrWhitespace(u"  x"));
}

TEST(StringUtils, ReplaceAll) {
    struct Case {
        std::string text, search, replacement, result;
        s32 count;
    };
    // Replacement text is not searched again, so "aaa" becomes six a's in three replacements.
    // Matches do not overlap, so "aaaa" holds two "aa". An empty search, or a replacement equal to
    // the search, reports 0.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"a\\b\\c", "\\", "/", "a/b/c", 2},
        {"abcabc", "bc", "", "aa", 2},
        {"abc", "", "x", "abc", 0},
        {"abc", "b", "b", "abc", 0},
        {"abc", "z", "y", "abc", 0},
        {"aaaa", "aa", "a", "aa", 2},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(replaceAll(text, c.search, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
    std::u16string wide = u"$VAR$ and $VAR$";
    EXPECT_EQ(replaceAll(wide, u"$VAR$", u"x"), 2);
    EXPECT_EQ(wide, u"x and x");
}

TEST(StringUtils, SplitAtFirstAndTrim) {
    std::string left = "L", right = "R";
    // With no separator both outputs keep their old values; otherwise the split is at the first
    // separator only.
    EXPECT_FALSE(splitAtFirst("abc", '=', left, right));
    EXPECT_EQ(left, "L");
    EXPECT_EQ(right, "R");
    EXPECT_TRUE(splitAtFirst("key=a=b", '=', left, right));
    EXPECT_EQ(left, "key");
    EXPECT_EQ(right, "a=b");
    EXPECT_TRUE(splitAtFirst("=", '=', left, right));
    EXPECT_EQ(left, "");
    EXPECT_EQ(right, "");

    EXPECT_EQ(trim(" \t name. \r\n", " \t\n\r"), "name.");
    EXPECT_EQ(trim("   ", " "), "");
    EXPECT_EQ(trim("", " "), "");
    EXPECT_EQ(trim("abc", ""), "abc");
    EXPECT_EQ(trim(std::u16string(u"--\u00E9x--"), u"-"), u"\u00E9x");
}

TEST(StringUtils, Split) {
    struct Case {
        std::string text;
        bool keepEmpty;
        Strings pieces;
    };
    // Every character in ",;" separates. A leading empty piece is dropped even with keepEmpty, but
    // a trailing one is kept, so ",a" gives {a} while "a," gives {a, ""}.
    const Case cases[] = {
        {"", true, {}},
        {"a,,b", false, {"a", "b"}},
        {"a,,b", true, {"a", "", "b"}},
        {",a", false, {"a"}},
        {",a", true, {"a"}},
        {"a,", false, {"a"}},
        {"a,", true, {"a", ""}},
        {",", true, {}},
        {"a;b,c", false, {"a", "b", "c"}},
        {"abc", true, {"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.text, ",;", c.keepEmpty), c.pieces) << c.text << " keepEmpty " << c.keepEmpty;

    EXPECT_EQ(split(std::u16string(u"x\n\u00E9,,y"), u"\n,", true),
              (std::vector<std::u16string>{u"x", u"\u00E9", u"", u"y"}));
}

TEST(StringUtils, Join) {
    EXPECT_EQ(join(Strings{}, ","), "");
    // A leading empty piece adds no separator, while an empty piece in the middle keeps both
    // separators.
    EXPECT_EQ(join(Strings{"", "a"}, ","), "a");
    EXPECT_EQ(join(Strings{"a", "", "b"}, ","), "a,,b");
    EXPECT_EQ(join(Strings{"a", "b", "c"}, ", "), "a, b, c");
    const Strings pieces{"x", "y", "z"};
    EXPECT_EQ(join(pieces.begin() + 1, pieces.end(), "/"), "y/z");
}

TEST(StringUtils, NumberText) {
    EXPECT_EQ(toStr(0), "0");
    EXPECT_EQ(toStr(-42), "-42");
    EXPECT_EQ(toStr(INT_MIN), "-2147483648");
    EXPECT_EQ(toStr(4294967295u), "4294967295");
    EXPECT_EQ(toStr(7L), "7");
}

TEST(StringUtils, Durations) {
    // 83450 ms is 1 min 23 s 450 ms, shown in hundredths as "01:23.45". 6000009 ms truncates to
    // 100:00.00, with minutes allowed past two digits. A negative time fills each digit place with
    // the first string.
    EXPECT_EQ(formatDurationMs(83450, "-", ":", "."), "01:23.45");
    EXPECT_EQ(formatDurationMs(0, "-", ":", "."), "00:00.00");
    EXPECT_EQ(formatDurationMs(6000009, "-", ":", "."), "100:00.00");
    EXPECT_EQ(formatDurationMs(-1, "-", ":", "."), "--:--.--");
    EXPECT_EQ(formatDurationMinSec(125, "?", "'"), "02'05");
    EXPECT_EQ(formatDurationMinSec(-5, "#", "'"), "##'##");
    EXPECT_EQ(formatDurationHms(3 * 3600 + 4 * 60 + 5, "-", ":", ":"), "03:04:05");
    EXPECT_EQ(formatDurationHms(360000, "-", ":", ":"), "100:00:00");
    EXPECT_EQ(formatDurationHms(-60, "x", "h", "m"), "xxhxxmxx");
}

// Lines for a message box that does not wrap: words move down whole, a path
// longer than a line breaks after a '/', anything else at the width, and
// never inside a UTF-8 character.
TEST(StringUtils, WrapLines) {
    // Width 9: "one two" is 7 characters and " three" would pass 9, so three starts a new line;
    // existing line breaks stay.
    EXPECT_EQ(qx::str::wrapLines("one two three\nfour", 9), "one two\nthree\nfour");
    EXPECT_EQ(qx::str::wrapLines("at /home/player/.local/share/x.sav end", 16),
              "at\n/home/player/\n.local/share/\nx.sav end");
    EXPECT_EQ(qx::str::wrapLines("abcdefghij", 4), "abcd\nefgh\nij");
    // Width counts bytes: "abé" is 4 bytes, past 3, so é moves to the next line whole, and so does
    // the second é.
    EXPECT_EQ(qx::str::wrapLines("ab\xC3\xA9\xC3\xA9", 3), "ab\n\xC3\xA9\n\xC3\xA9");
    EXPECT_EQ(qx::str::wrapLines("keep\n\nblank", 60), "keep\n\nblank");
}
