/*
 * Tests the UTF-8 and UTF-16 helpers of qx::str. decodeUtf8 reads one code point and returns a
 * reason code. The whole-string converters stop at the first bad sequence, return what came before
 * it and mark the ErrorStatus. widen and narrow map bytes to code units one to one. For the tested
 * converters, a status already in error gives an empty or zero result.
 */
#include "qx/str/Utf.h"

#include <gtest/gtest.h>

#include <string>

using qx::code::ErrorStatus;
using namespace qx::str;

TEST(Utf, DecodeUtf8ReportsWhy) {
    struct Case {
        std::string bytes;
        s32 result;
        u32 codePoint;  // on success
        // How far the cursor moved; in every failing case here it stays put, so 0.
        std::size_t used;
    };
    // Surrogates such as D800, U+FFFE, U+FFFF and anything above 10FFFF are refused as bad code
    // points, and a bare continuation byte counts as a bad lead.
    const Case cases[] = {
        {"A", kUtf8Ok, 0x41, 1},
        {"\xC3\xA9", kUtf8Ok, 0xE9, 2},
        {"\xE2\x82\xAC!", kUtf8Ok, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", kUtf8Ok, 0x1F600, 4},
        {"\xF4\x8F\xBF\xBD", kUtf8Ok, 0x10FFFD, 4},
        {"", kUtf8Truncated, 0, 0},
        {"\xC3", kUtf8Truncated, 0, 0},
        {"\xE2\x82", kUtf8Truncated, 0, 0},
        {"\xC3\x41", kUtf8BadContinuation, 0, 0},
        {"\xE2\x82\x41", kUtf8BadContinuation, 0, 0},
        {"\xC0\x80", kUtf8Overlong, 0, 0},
        {"\xE0\x80\xAF", kUtf8Overlong, 0, 0},
        {"\xF0\x8F\xBF\xBF", kUtf8BadCodePoint, 0, 0},  // 0xFFFF in four bytes: the value check comes first
        {"\xF0\x80\x80\x80", kUtf8Overlong, 0, 0},
        {"\xED\xA0\x80", kUtf8BadCodePoint, 0, 0},
        {"\xF4\x90\x80\x80", kUtf8BadCodePoint, 0, 0},
        {"\xEF\xBF\xBE", kUtf8BadCodePoint, 0, 0},
        {"\xEF\xBF\xBF", kUtf8BadCodePoint, 0, 0},
        {"\x80", kUtf8BadLead, 0, 0},
        {"\xF8", kUtf8BadLead, 0, 0},
        {"\xFF\x80", kUtf8BadLead, 0, 0},
    };
    for (const auto& c : cases) {
        const char* cursor = c.bytes.data();
        // A marker value: cp must stay unchanged whenever decoding fails.
        u32 cp = 0xDEADu;
        EXPECT_EQ(decodeUtf8(cursor, c.bytes.data() + c.bytes.size(), &cp), c.result) << testing::PrintToString(c.bytes);
        EXPECT_EQ(static_cast<std::size_t>(cursor - c.bytes.data()), c.used) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cp, c.result == kUtf8Ok ? c.codePoint : 0xDEADu) << testing::PrintToString(c.bytes);
    }
    // The out location is optional.
    const std::string e = "\xC3\xA9";
    const char* cursor = e.data();
    EXPECT_EQ(decodeUtf8(cursor, e.data() + 2, nullptr), kUtf8Ok);
    EXPECT_EQ(cursor, e.data() + 2);
}

TEST(Utf, Utf8ToUtf16) {
    ErrorStatus ok;
    EXPECT_EQ(utf8ToUtf16("Pib \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", &ok), u"Pib \u00E9\u20AC\U0001F600");
    EXPECT_FALSE(ok.isError());

    // Invalid in the middle: the part before it, and the error recorded.
    ErrorStatus bad;
    // Conversion stops at the 0xFF byte and returns the "ab" before it.
    EXPECT_EQ(utf8ToUtf16("ab\xFF" "cd", &bad), u"ab");
    EXPECT_TRUE(bad.isError());
    ErrorStatus cut;
    EXPECT_EQ(utf8ToUtf16("ab\xE2\x82", &cut), u"ab");
    EXPECT_TRUE(cut.isError());
    EXPECT_EQ(utf8ToUtf16("ab\xFF" "cd", nullptr), u"ab");

    // A status already in error gives "".
    EXPECT_EQ(utf8ToUtf16("abc", &bad), u"");

    std::u16string out = u">";
    const std::string text = "x\xF0\x9F\x98\x80";
    // U+1F600 minus 0x10000 is 0xF600; its top ten bits, 0x3D, give 0xD83D and its low ten bits,
    // 0x200, give 0xDE00. Output is appended, so the leading '>' stays.
    utf8ToCodePointsUtf16(text.data(), text.data() + text.size(), out);
    EXPECT_EQ(out, (std::u16string{u'>', u'x', 0xD83D, 0xDE00}));
}

TEST(Utf, Utf16ToUtf8) {
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    // A lone lead surrogate is written as a code point of its own.
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD83D, u'A'}), "\xED\xA0\xBD" "A");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xDE00}), "\xED\xB8\x80");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD83D}), "\xED\xA0\xBD");
    EXPECT_EQ(utf16ToUtf8(u"a\u00E9\u07FF\u0800\uFFFD"), "a\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF");

    ErrorStatus root;
    root.setError();
    EXPECT_EQ(utf16ToUtf8(u"abc", &root), "");

    // Round trip over every plane-0 scalar value the decoder accepts, plus one pair.
    std::u16string all;
    // Surrogates and U+FFFE, U+FFFF are skipped because the decoder refuses them.
    for (u32 u = 1; u < 0x10000; ++u)
        if ((u < 0xD800 || u > 0xDFFF) && u != 0xFFFE && u != 0xFFFF)
            all.push_back(static_cast<char16_t>(u));
    all += u"\U0010FFFD";
    ErrorStatus rt;
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(all), &rt), all);
    EXPECT_FALSE(rt.isError());
}

TEST(Utf, WidenAndNarrow) {
    const std::string bytes = "a\xE9\xFF";
    // widen copies each byte to the code unit of the same value, with no UTF-8 decoding, so 0xE9
    // stays U+00E9.
    EXPECT_EQ(widen(bytes), (std::u16string{u'a', 0xE9, 0xFF}));

    ErrorStatus ok;
    EXPECT_EQ(narrow(std::u16string{u'a', 0xE9, 0xFF}, &ok), bytes);
    EXPECT_FALSE(ok.isError());

    ErrorStatus bad;
    // A unit above 0xFF fails the whole string: the result is empty, not a prefix.
    EXPECT_EQ(narrow(std::u16string{u'a', 0x0100}, &bad), "");
    EXPECT_TRUE(bad.isError());
    EXPECT_EQ(narrow(std::u16string{0x0100}, nullptr), "");
}

TEST(Utf, Lengths) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    ErrorStatus ok;
    // Length is in code points: a, é and the four-byte emoji make 3 from 7 bytes.
    EXPECT_EQ(utf8Length(text, &ok), 3u);
    EXPECT_FALSE(ok.isError());
    EXPECT_EQ(countUtf8CodePoints(text.data(), text.data() + text.size()), 3);

    ErrorStatus bad;
    // The overlong C0 80 stops counting after "ab", so z is never reached.
    EXPECT_EQ(utf8Length("ab\xC0\x80z", &bad), 2u);
    EXPECT_TRUE(bad.isError());
    EXPECT_EQ(utf8Length("ab", &bad), 0u) << "a status in error gives the fallback";
    EXPECT_EQ(utf8Length("", nullptr), 0u);
}
