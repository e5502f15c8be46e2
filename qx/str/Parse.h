#pragma once
// Typed parsing of numbers, booleans and ranges from text.
//
// Every parser takes the text and an optional status. When the status is in
// error already the fallback is returned at once; on failure the error is
// recorded on the status (unless it is null) and the fallback is returned.
//
// Numbers are read in the classic "C" locale: leading white space is skipped,
// a leading '+' is accepted, integers are decimal only, and the text must be
// consumed to its very end (trailing spaces fail). Values that do not fit the
// target type fail. Unsigned parsers refuse any '-' sign.
#include <string>

#include "qx/code/ErrorStatus.h"
#include "qx/code/Types.h"

#include "qx/math/Range.h"

namespace qx::str {

// "true" or "false" (leading blanks skipped like the numbers; 1 and 0 fail);
// fallback false.
bool parseBool(const std::string& text, code::ErrorStatus* status = nullptr);

// Decimal integers; fallback 0.
s32 parseLong(const std::string& text, code::ErrorStatus* status = nullptr);
u32 parseULong(const std::string& text, code::ErrorStatus* status = nullptr);
// These two also refuse any '.' in the text.
s64 parseS64(const std::string& text, code::ErrorStatus* status = nullptr);
u64 parseU64(const std::string& text, code::ErrorStatus* status = nullptr);

// Decimal floating point, exponent form allowed; fallback 0.0. parseReal is
// the same as parseFloat.
f32 parseFloat(const std::string& text, code::ErrorStatus* status = nullptr);
f32 parseReal(const std::string& text, code::ErrorStatus* status = nullptr);

// "x" gives (x, x); "r(x)" gives (min(0, x), max(0, x)); "r(x),(y)" gives
// (min(x, y), max(x, y)). Anything else fails with (0, 0).
math::Range parseRange(const std::string& text, code::ErrorStatus* status = nullptr);

// Sized integers: no '.', decimal, within the type's range; fallback 0.
s32 parseS32(const std::string& text, code::ErrorStatus* status = nullptr);
s16 parseS16(const std::string& text, code::ErrorStatus* status = nullptr);
s8 parseS8(const std::string& text, code::ErrorStatus* status = nullptr);
u32 parseU32(const std::string& text, code::ErrorStatus* status = nullptr);
u16 parseU16(const std::string& text, code::ErrorStatus* status = nullptr);
u8 parseU8(const std::string& text, code::ErrorStatus* status = nullptr);

} // namespace qx::str
