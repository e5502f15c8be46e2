/*
 * Parses text into booleans, integers of several widths, floats and ranges. Every number parser
 * goes through parseWith: when the status already holds an error it returns the fallback without
 * reading, and a failed read sets the error. One status can therefore carry several parses in a
 * row. Reading uses a classic-locale stream that must consume the whole text.
 */
#include "qx/str/Parse.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <locale>
#include <sstream>

namespace qx::str {

using code::ErrorStatus;
using code::ErrorStatusChain;

namespace {

// Reads the whole text as one T in the classic locale; leading blanks are
// skipped, anything left over fails.
template <typename T>
bool extract(const std::string& text, T& out) {
    std::istringstream in(text);
    // The classic locale keeps the decimal point and digit grouping the same, whatever global
    // locale is set.
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    if (in.fail())
        return false;
    // Trailing characters fail, trailing blanks included: " 12" parses but "12 " does not.
    if (in.peek() != std::char_traits<char>::eof())
        return false;
    out = value;
    return true;
}

// Unsigned stream extraction negates a '-' number instead of failing
// (" -1" would give 4294967295), so any minus sign is refused first.
template <typename T>
bool extractUnsigned(const std::string& text, T& out) {
    // Finds the first character that is not blank, so a minus sign after leading spaces is still
    // caught.
    auto it = std::find_if(text.begin(), text.end(),
                           [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    if (it != text.end() && *it == '-')
        return false;
    return extract(text, out);
}

bool hasDot(const std::string& text) {
    return text.find('.') != std::string::npos;
}

template <typename T, typename Read>
T parseWith(const std::string& text, ErrorStatus* status, T fallback, Read read) {
    ErrorStatusChain<T> chain(status, "", fallback);
    // A status already in error skips the read and yields the fallback.
    if (chain.isError())
        return chain.getFallback();
    T value{};
    if (!read(text, value)) {
        chain.setError();
        return chain.getFallback();
    }
    return value;
}

// Sized signed integer: no '.', read as s32, then range-checked.
template <typename T>
T parseSigned(const std::string& text, ErrorStatus* status) {
    // Reading as s32 first lets the range test catch narrow overflows; for s8, "300" and "-129"
    // both read but then fail the range test.
    return parseWith<T>(text, status, 0, [](const std::string& t, T& out) {
        s32 v = 0;
        if (hasDot(t) || !extract(t, v))
            return false;
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
            return false;
        out = static_cast<T>(v);
        return true;
    });
}

// Sized unsigned integer: no '.', no '-', read as u32, then range-checked.
template <typename T>
T parseUnsigned(const std::string& text, ErrorStatus* status) {
    // For u8, "256" reads as a u32 and fails the range test, while "-1" is refused before reading.
    return parseWith<T>(text, status, 0, [](const std::string& t, T& out) {
        u32 v = 0;
        if (hasDot(t) || !extractUnsigned(t, v))
            return false;
        if (v > std::numeric_limits<T>::max())
            return false;
        out = static_cast<T>(v);
        return true;
    });
}

} // namespace

bool parseBool(const std::string& text, ErrorStatus* status) {
    // The alphabetic stream form: "true" or "false", never 1 or 0.
    return parseWith<bool>(text, status, false, [](const std::string& t, bool& out) {
        std::istringstream in(t);
        in.imbue(std::locale::classic());
        in >> std::boolalpha >> out;
        return !in.fail() && in.peek() == std::char_traits<char>::eof();
    });
}

s32 parseLong(const std::string& text, ErrorStatus* status) {
    // There is no dot check here, yet "1.5" still fails because ".5" is left unread.
    return parseWith<s32>(text, status, 0, [](const std::string& t, s32& out) { return extract(t, out); });
}

u32 parseULong(const std::string& text, ErrorStatus* status) {
    return parseWith<u32>(text, status, 0, [](const std::string& t, u32& out) { return extractUnsigned(t, out); });
}

s64 parseS64(const std::string& text, ErrorStatus* status) {
    return parseWith<s64>(text, status, 0,
                          [](const std::string& t, s64& out) { return !hasDot(t) && extract(t, out); });
}

u64 parseU64(const std::string& text, ErrorStatus* status) {
    return parseWith<u64>(text, status, 0,
                          [](const std::string& t, u64& out) { return !hasDot(t) && extractUnsigned(t, out); });
}

f32 parseFloat(const std::string& text, ErrorStatus* status) {
    return parseWith<f32>(text, status, 0.0f, [](const std::string& t, f32& out) { return extract(t, out); });
}

f32 parseReal(const std::string& text, ErrorStatus* status) {
    return parseFloat(text, status);
}

math::Range parseRange(const std::string& text, ErrorStatus* status) {
    // Accepts three forms. "x" gives [x, x]. "r(x)" spans from zero to x, so "r(-2)" gives [-2,
    // 0]. "r(a),(b)" gives the ordered pair, so "r(5),(1)" gives [1, 5].
    ErrorStatusChain<math::Range> chain(status, "", math::Range{0.0f, 0.0f});
    if (chain.isError())
        return chain.getFallback();

    auto fail = [&chain]() {
        chain.setError();
        return chain.getFallback();
    };
    auto number = [](const std::string& t, f32& out) {
        // A local status keeps each number's own error out of the caller's chain; fail records the
        // error there instead.
        ErrorStatus local;
        out = parseFloat(t, &local);
        return !local.isError();
    };

    if (text.empty())
        return fail();
    f32 x = 0.0f;
    // compare also works on text shorter than two characters; such text is read as a plain number.
    if (text.compare(0, 2, "r(") != 0) {
        if (!number(text, x))
            return fail();
        return math::Range{x, x};
    }
    const std::size_t close = text.find(')', 2);
    if (close == std::string::npos || !number(text.substr(2, close - 2), x))
        return fail();
    if (close + 1 == text.size())
        return math::Range{std::min(0.0f, x), std::max(0.0f, x)};
    // Right after the first ')' the text must be exactly "),(".
    if (text.compare(close, 3, "),(") != 0)
        return fail();
    const std::size_t start = close + 3;
    const std::size_t close2 = text.find(')', start);
    f32 y = 0.0f;
    // The second ')' must be the last character, so nothing may follow the pair.
    if (close2 == std::string::npos || close2 + 1 != text.size() || !number(text.substr(start, close2 - start), y))
        return fail();
    return math::Range{std::min(x, y), std::max(x, y)};
}

s32 parseS32(const std::string& text, ErrorStatus* status) {
    return parseSigned<s32>(text, status);
}

s16 parseS16(const std::string& text, ErrorStatus* status) {
    return parseSigned<s16>(text, status);
}

s8 parseS8(const std::string& text, ErrorStatus* status) {
    return parseSigned<s8>(text, status);
}

u32 parseU32(const std::string& text, ErrorStatus* status) {
    return parseUnsigned<u32>(text, status);
}

u16 parseU16(const std::string& text, ErrorStatus* status) {
    return parseUnsigned<u16>(text, status);
}

u8 parseU8(const std::string& text, ErrorStatus* status) {
    return parseUnsigned<u8>(text, status);
}

} // namespace qx::str
