/*
 * Checks the percent-encoding, query, hex and Base64 helpers against exact expected strings,
 * including malformed, empty and null input.
 */
#include <gtest/gtest.h>

#include "qx/http/HttpUtils.h"

using namespace qx::http;

TEST(HttpUtils, PercentEncodingAndDecoding) {
    EXPECT_EQ(urlEncode("a b/\xC3\xBC"), "a%20b%2F%C3%BC");
    EXPECT_EQ(urlEncode("AZaz09-._~"), "AZaz09-._~");
    // Decoding is a single pass: %25 becomes a literal percent and the following 41 stays as text.
    EXPECT_EQ(urlDecode("%2541"), "%41");
    // A short or malformed escape still yields one byte: a trailing % gives a zero byte, %4 gives
    // 0x04 and %zz gives zero.
    EXPECT_EQ(urlDecode("100%"), std::string("100\0", 4));
    EXPECT_EQ(urlDecode("a+b%20c"), "a+b c");
    EXPECT_EQ(urlDecode("%4"), std::string("\x04"));
    EXPECT_EQ(urlDecode("%zz!"), std::string("\0!", 2));
}

TEST(HttpUtils, QueryBuildingAndParsing) {
    // Pairs come out in key order whatever order they were given in; with false the value is not
    // percent-encoded.
    EXPECT_EQ(buildQuery({{"b", "x y"}, {"a", "1"}}, true), "a=1&b=x%20y");
    EXPECT_EQ(buildQuery({{"b", "x y"}}, false), "b=x y");
    EXPECT_EQ(buildQuery({}, true), "");
    // One pair without '=' empties the whole result.
    EXPECT_TRUE(parseQuery("a=1&b").empty());
    EXPECT_TRUE(parseQuery("").empty());
    // A later duplicate key overwrites the earlier one, and only the first '=' splits key from
    // value.
    auto query = parseQuery("a=1&a=2&c=x=y");
    EXPECT_EQ(query.size(), 2u);
    EXPECT_EQ(query["a"], "2");
    EXPECT_EQ(query["c"], "x=y");
}

TEST(HttpUtils, HexAndBase64) {
    const u8 bytes[] = {0x0F, 0xA0};
    EXPECT_EQ(toHex(bytes, 2, false), "0FA0");
    EXPECT_EQ(toHex(bytes, 2, true), "0fa0");
    EXPECT_EQ(toHex(nullptr, 2, true), "");
    EXPECT_EQ(toHex(bytes, 0, true), "");
    EXPECT_EQ(byteToHex(0xC3), "C3");
    // Three digits still give 0xFF, and non-hex input gives 0.
    EXPECT_EQ(hexToByte("1ff"), 0xFF);
    EXPECT_EQ(hexToByte("a0"), 0xA0);
    EXPECT_EQ(hexToByte("zz"), 0);
    EXPECT_EQ(toBase64("ab"), "YWI=");
    EXPECT_EQ(toBase64("a"), "YQ==");
    EXPECT_EQ(toBase64("abc"), "YWJj");
    EXPECT_EQ(toBase64(""), "");
    EXPECT_EQ(toBase64(std::string("\xFF\xFE\x00", 3)), "//4A");
    EXPECT_EQ(bytesToString(reinterpret_cast<const u8*>("a\0b"), 3), std::string("a\0b", 3));
}
