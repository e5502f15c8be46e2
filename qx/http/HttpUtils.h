#pragma once
// URL helpers: percent encoding, query strings, hexadecimal and Base64 text.
#include <map>
#include <string>

#include "qx/code/Types.h"

namespace qx::http {

// 0-9, a-z, A-Z, '-', '.', '_' and '~' stay; every other byte becomes "%XX"
// (upper-case digits).
std::string urlEncode(const std::string& text);
// Each '%' and the (up to) two characters after it become the byte they spell
// in hexadecimal (0 when none parse). '+' stays '+'.
std::string urlDecode(const std::string& text);
// key=value pairs in key order joined by '&'; values percent-encoded when
// encodeValues is set, keys never.
std::string buildQuery(const std::map<std::string, std::string>& parameters, bool encodeValues);
// Split at '&', each piece at its first '='; nothing is decoded. A piece
// without '=' makes the whole result empty; a later key replaces an earlier.
std::map<std::string, std::string> parseQuery(const std::string& text);

// Two digits per byte; "" for null data or a length <= 0.
std::string toHex(const u8* data, s32 length, bool lowerCase);
std::string byteToHex(u8 value);
// The low byte of the text read as a hexadecimal number (0 when nothing parses).
u8 hexToByte(const std::string& text);

// Standard Base64 with '=' padding and no line breaks.
std::string toBase64(const std::string& bytes);
std::string bytesToString(const u8* data, u32 length);

} // namespace qx::http
