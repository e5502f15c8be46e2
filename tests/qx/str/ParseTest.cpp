/*
 * Checks the qx::str text parsers against tables of inputs, each expected either to give a value
 * or to fail. expectCases feeds each text to one parser with a fresh ErrorStatus, then checks both
 * the returned value and the status flag. For a failing case it expects the fallback instead of
 * the listed value. The last test covers the shared status pointer: a status already in error
 * makes a parser return its fallback, and a null pointer is accepted.
 */
#include "qx/str/Parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using qx::code::ErrorStatus;
using namespace qx::str;

namespace {

template <typename T>
struct Case {
    const char* text;
    // Whether the parse should succeed; when false, value is not compared and the fallback is
    // expected instead.
    bool ok;
    T value;  // expected on success; the fallback is checked on failure
};

// Runs every case with a fresh root status and checks value and error flag.
template <typename T>
void expectCases(const char* name, const std::function<T(const std::string&, ErrorStatus*)>& parse,
                 const std::vector<Case<T>>& cases, T fallback = T{}) {
    for (const auto& c : cases) {
        ErrorStatus root;
        // A fresh root for each case matters because a root already in error would turn every
        // later case into a fallback.
        const T got = parse(c.text, &root);
        EXPECT_EQ(got, c.ok ? c.value : fallback) << name << "(\"" << c.text << "\")";
        EXPECT_EQ(root.isError(), !c.ok) << name << "(\"" << c.text << "\")";
        // The count is expected to stay 0 even on failure, so the parsers set the error flag
        // without adding a counted error.
        EXPECT_EQ(root.getErrorCount(), 0);
    }
}

} // namespace

TEST(Parse, SignedIntegers) {
    // Blanks before the number are skipped, but anything after it fails, including a blank, a
    // decimal point or letters; hex prefixes and a bare sign fail too. The minimum is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit in int.
    expectCases<s32>("parseS32", parseS32,
                     {{"42", true, 42},
                      {" 42", true, 42},
                      {"\t-17", true, -17},
                      {"42 ", false, 0},
                      {"4.0", false, 0},
                      {"+7", true, 7},
                      {"2147483647", true, 2147483647},
                      {"2147483648", false, 0},
                      {"-2147483648", true, -2147483647 - 1},
                      {"0x10", false, 0},
                      {"", false, 0},
                      {"12a", false, 0},
                      {"-", false, 0}});
    expectCases<s16>("parseS16", parseS16,
                     {{"-32768", true, -32768}, {"32767", true, 32767}, {"32768", false, 0}, {"-32769", false, 0}});
    expectCases<s8>("parseS8", parseS8,
                    {{"-128", true, -128}, {"127", true, 127}, {"128", false, 0}, {"1.", false, 0}});
    // parseLong yields s32 here, so 99999999999, beyond 2^31 - 1, is out of range.
    expectCases<s32>("parseLong", parseLong, {{" 5", true, 5}, {"5 ", false, 0}, {"99999999999", false, 0}});
    // INT64_MIN and INT64_MAX are accepted; one past the maximum fails rather than wrapping.
    expectCases<s64>("parseS64", parseS64,
                     {{"-9223372036854775808", true, INT64_MIN},
                      {"9223372036854775807", true, INT64_MAX},
                      {"9223372036854775808", false, 0},
                      {"1.5", false, 0},
                      {"", false, 0}});
}

// Unsigned parsers refuse a minus sign even after leading blanks, where a
// plain stream extraction would wrap " -1" round to the type's maximum.
TEST(Parse, UnsignedIntegersRefuseMinus) {
    // "\t-0" fails although its value is zero, so the refusal rests on the sign, not on the
    // number; a plus sign after a blank is accepted.
    expectCases<u32>("parseU32", parseU32,
                     {{"4294967295", true, 4294967295u},
                      {"4294967296", false, 0},
                      {"", false, 0},
                      {"-1", false, 0},
                      {" -1", false, 0},
                      {"\t-0", false, 0},
                      {" +3", true, 3},
                      {"3.0", false, 0}});
    // "-4294967295" must fail too, although negating it modulo 2^32 would land on 1.
    expectCases<u32>("parseULong", parseULong,
                     {{" 12", true, 12}, {" -1", false, 0}, {"-4294967295", false, 0}, {"", false, 0}});
    expectCases<u64>("parseU64", parseU64,
                     {{"18446744073709551615", true, UINT64_MAX},
                      {"18446744073709551616", false, 0},
                      {"", false, 0},
                      {"-1", false, 0},
                      {"  -1", false, 0},
                      {"7.", false, 0},
                      {"7 ", false, 0}});
    expectCases<u16>("parseU16", parseU16, {{"65535", true, 65535}, {"65536", false, 0}, {" -1", false, 0}});
    expectCases<u8>("parseU8", parseU8, {{"255", true, 255}, {"256", false, 0}, {"-1", false, 0}});
}

TEST(Parse, BoolAcceptsOnlyTheWords) {
    // Matching is exact and case-sensitive: numeric forms, other words, prefixes and longer words
    // all fail. As with numbers, a leading blank is skipped but a trailing one is not.
    expectCases<bool>("parseBool", parseBool,
                      {{"true", true, true},
                       {"false", true, false},
                       {"True", false, false},
                       {"1", false, false},
                       {"0", false, false},
                       {"yes", false, false},
                       {" true", true, true},
                       {"true ", false, false},
                       {"tru", false, false},
                       {"truex", false, false},
                       {"", false, false}});
}

TEST(Parse, Reals) {
    // Expected values such as 0.125 are exact in binary floating point, so EXPECT_EQ can compare
    // them exactly. A comma is not taken as a decimal point, and 1e999, beyond f32 range, fails.
    expectCases<f32>("parseReal", parseReal,
                     {{"1e3", true, 1000.0f},
                      {"-2.5", true, -2.5f},
                      {" .5", true, 0.5f},
                      {"+1.25E-1", true, 0.125f},
                      {"1,5", false, 0.0f},
                      {"2.5 ", false, 0.0f},
                      {"", false, 0.0f},
                      {"1e999", false, 0.0f}});
    expectCases<f32>("parseFloat", parseFloat, {{"3", true, 3.0f}, {"x", false, 0.0f}});
}

TEST(Parse, Ranges) {
    using qx::math::Range;
    // A plain number gives a range of zero width. r(x) spans 0 to x in either order, so r(-3) is
    // (-3, 0). r(a),(b) is sorted, so r(4),(1) gives (1, 4). Leftover text, a missing parenthesis
    // or a non-number fails with the default Range.
    expectCases<Range>("parseRange", parseRange,
                       {{"2.5", true, Range(2.5f, 2.5f)},
                        {"r(-3)", true, Range(-3.0f, 0.0f)},
                        {"r(3)", true, Range(0.0f, 3.0f)},
                        {"r(4),(1)", true, Range(1.0f, 4.0f)},
                        {"r(-1),(2)", true, Range(-1.0f, 2.0f)},
                        {"r(4),(1)x", false, {}},
                        {"", false, {}},
                        {"r(4", false, {}},
                        {"r(4)x", false, {}},
                        {"r(4),1)", false, {}},
                        {"r(4),(1", false, {}},
                        {"r(a)", false, {}},
                        {"r(4),(b)", false, {}},
                        {"abc", false, {}}});
}

// Shared status rules: a parent in error yields the fallback without
// reading; a null status records nothing but still gives the fallback.
TEST(Parse, StatusChain) {
    ErrorStatus root;
    // Each parser below sees a root already in error and returns its default even for valid text.
    root.setError();
    EXPECT_EQ(parseS32("5", &root), 0);
    EXPECT_EQ(parseU64("5", &root), 0u);
    EXPECT_FALSE(parseBool("true", &root));
    EXPECT_EQ(parseReal("1.5", &root), 0.0f);
    EXPECT_EQ(parseRange("2", &root), qx::math::Range());

    // A null status is allowed: failures still give the fallback and valid text still parses.
    EXPECT_EQ(parseS32("x", nullptr), 0);
    EXPECT_EQ(parseS32("8", nullptr), 8);
    EXPECT_EQ(parseRange("r(1", nullptr), qx::math::Range());

    // The first failure marks the root; later parses on it return fallbacks.
    ErrorStatus chain;
    // 300 exceeds the u8 maximum of 255, so chain is marked; the valid "3" then yields 0 because
    // chain stays in error.
    EXPECT_EQ(parseU8("300", &chain), 0);
    EXPECT_TRUE(chain.isError());
    EXPECT_EQ(parseU8("3", &chain), 0);
}
