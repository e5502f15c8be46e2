#pragma once
// Conversions between 8-bit strings (UTF-8 by convention) and wide strings of
// UTF-16 code units, and a UTF-8 decoder that tells why a sequence is invalid.
#include <string>

#include "qx/code/ErrorStatus.h"
#include "qx/code/Types.h"

namespace qx::str {

// Results of decodeUtf8.
constexpr s32 kUtf8Ok = 0;               // a code point was decoded
constexpr s32 kUtf8Truncated = 1;        // input ends inside the sequence, or is empty
constexpr s32 kUtf8BadLead = 2;          // first byte cannot start a sequence
constexpr s32 kUtf8BadContinuation = 3;  // a later byte is not 10xxxxxx
constexpr s32 kUtf8Overlong = 4;         // more bytes than the code point needs
constexpr s32 kUtf8BadCodePoint = 5;     // above 0x10FFFF, a surrogate, 0xFFFE or 0xFFFF

// Decodes one code point at cursor. On kUtf8Ok the cursor moves past the
// sequence and the code point is stored in *codePoint when given; on any other
// result the cursor is left where it was.
s32 decodeUtf8(const char*& cursor, const char* end, u32* codePoint = nullptr);

// Decodes [begin, end) and appends each code point to out as UTF-16 (surrogate
// pairs above 0xFFFF). Expects validated input; stops at an invalid sequence.
void utf8ToCodePointsUtf16(const char* begin, const char* end, std::u16string& out);

// Number of code points in [begin, end), up to the first invalid sequence.
s32 countUtf8CodePoints(const char* begin, const char* end);

// Each byte becomes one UTF-16 unit of the same value (no UTF-8 decoding).
std::u16string widen(const std::string& text);

// Each unit becomes one byte; a unit above 255 fails (fallback "").
std::string narrow(const std::u16string& text, code::ErrorStatus* status = nullptr);

// UTF-8 to UTF-16. Invalid input records the error and gives the conversion of
// the valid part before the first invalid sequence. A status already in error
// gives "".
std::u16string utf8ToUtf16(const std::string& text, code::ErrorStatus* status = nullptr);

// UTF-16 to UTF-8. Valid pairs are joined; any other unit, a lone surrogate
// included, is written as a code point of its own. Records no error; a status
// already in error gives "".
std::string utf16ToUtf8(const std::u16string& text, code::ErrorStatus* status = nullptr);

// Appends one code point (up to 0x10FFFF) as UTF-8.
void appendUtf8(std::string& out, u32 codePoint);

// Number of code points of the valid UTF-8 prefix; an invalid sequence
// records the error. Fallback 0.
u32 utf8Length(const std::string& text, code::ErrorStatus* status = nullptr);

} // namespace qx::str
