/*
 * Exercises StringFormatter, which fills $VAR$ placeholders in a UTF-16 template from values
 * streamed in with <<. In plain mode each value replaces the first placeholder found from the
 * start of the current result. In numbered mode the nth value replaces every $VARn$. getCount
 * counts every value given, including ones that found no placeholder.
 */
#include "qx/str/StringFormatter.h"

#include <gtest/gtest.h>

using qx::str::StringFormatter;

TEST(StringFormatter, PlainFillsInOrder) {
    StringFormatter f(u"$VAR$ has $VAR$ eggs", false);
    f << u"Pib" << 12;
    EXPECT_EQ(f.getResult(), u"Pib has 12 eggs");
    f << u"more";
    EXPECT_EQ(f.getResult(), u"Pib has 12 eggs") << "no placeholder left: nothing changes";
    EXPECT_EQ(f.getCount(), 3);
}

TEST(StringFormatter, PlainSearchesFromTheStart) {
    // A value that holds the placeholder is filled by the next value.
    StringFormatter f(u"[$VAR$] [$VAR$]", false);
    // Trace: "<$VAR$>" fills the first slot, giving "[<$VAR$>] [$VAR$]"; "a" then fills the new
    // inner slot and "b" the second one.
    f << u"<$VAR$>" << u"a" << u"b";
    EXPECT_EQ(f.getResult(), u"[<a>] [b]");
}

TEST(StringFormatter, NumberedFillsEveryOccurrence) {
    StringFormatter f(u"$VAR2$ before $VAR1$, again $VAR2$", true);
    f << u"a" << u"b";
    EXPECT_EQ(f.getResult(), u"b before a, again b");

    // A value with no placeholder left still takes its number.
    StringFormatter g(u"only $VAR2$", true);
    g << u"unused" << u"second" << u"third";
    EXPECT_EQ(g.getResult(), u"only second");
    EXPECT_EQ(g.getCount(), 3);
}

TEST(StringFormatter, ValueKinds) {
    StringFormatter f(u"$VAR$|$VAR$|$VAR$|$VAR$|$VAR$|$VAR$|$VAR$|$VAR$|$VAR$", false);
    // Narrow strings are read as UTF-8, so the bytes of é and € arrive as single UTF-16 units, and
    // a char is written as a character, not a number.
    f << std::string("\xC3\xA9t\xC3\xA9") << "x\xE2\x82\xAC" << u"w" << s32(-5) << u32(4000000000u) << s16(-3)
      << u16(65535) << 'Z' << std::u16string(u"end");
    EXPECT_EQ(f.getResult(), u"\u00E9t\u00E9|x\u20AC|w|-5|4000000000|-3|65535|Z|end");

    StringFormatter p(u"at $VAR$", false);
    int object = 0;
    p << static_cast<const void*>(&object);
    const std::u16string text = p.getResult();
    ASSERT_GT(text.size(), 3u);
    // substr(3) skips "at "; the rest must be uppercase hex digits.
    for (char16_t c : text.substr(3))
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << "hexadecimal address";
}
