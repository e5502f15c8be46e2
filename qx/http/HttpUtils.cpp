/*
 * Text conversions for HTTP requests: percent encoding and decoding, building and splitting query
 * strings, and hexadecimal and Base64 forms of bytes. The functions keep no state. buildQuery
 * calls urlEncode for values, byteToHex goes through toHex, and urlDecode and hexToByte share one
 * hex-digit reader. Each returns a new string or value and leaves its input untouched.
 */
#include "qx/http/HttpUtils.h"

#include <algorithm>

namespace qx::http {

namespace {

// Digit tables indexed by a nibble from 0 to 15; the percent encoder and toHex both read them.
const char kUpperDigits[] = "0123456789ABCDEF";
const char kLowerDigits[] = "0123456789abcdef";

// Bytes of 128 and above are never unreserved, so UTF-8 text is encoded byte by byte.
bool isUnreserved(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Gives the value of one hex digit in either case, or -1 so callers stop reading at the first
// non-digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string urlEncode(const std::string& text) {
    std::string out;
    // In the worst case every byte becomes three characters.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first, then low: a space (0x20) becomes "%20" and the byte 0xC3 becomes
            // "%C3".
            out += kUpperDigits[c >> 4];
            out += kUpperDigits[c & 15];
        }
    }
    return out;
}

std::string urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // Up to two following characters; the leading hexadecimal digits of
        // them give the byte.
        size_t end = std::min(text.size(), i + 3);
        // "%41" gives 0x41 ('A'); at the very end of the text, "%4" reads one digit and gives 4.
        unsigned value = 0;
        for (size_t j = i + 1; j < end; ++j) {
            int digit = hexValue(text[j]);
            if (digit < 0)
                break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out += static_cast<char>(value & 0xFF);
        // Resumes after the two characters, whatever they were, so the next byte starts at most
        // three characters on.
        i = end;
    }
    return out;
}

std::string buildQuery(const std::map<std::string, std::string>& parameters, bool encodeValues) {
    std::string out;
    // std::map iterates in key order, so {b:"x y", a:"1"} with encoding gives "a=1&b=x%20y".
    for (const auto& [key, value] : parameters) {
        // The separator goes before every pair but the first, so an empty map gives "".
        if (!out.empty())
            out += '&';
        out += key;
        out += '=';
        out += encodeValues ? urlEncode(value) : value;
    }
    return out;
}

std::map<std::string, std::string> parseQuery(const std::string& text) {
    std::map<std::string, std::string> result;
    if (text.empty())
        return result;
    size_t start = 0;
    while (true) {
        size_t amp = text.find('&', start);
        // The piece runs to the next '&' or, for the last piece, to the end of the text.
        std::string piece = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
        size_t eq = piece.find('=');
        // An empty piece also lands here, so "a=1&" or "a=1&&b=2" returns an empty map.
        if (eq == std::string::npos)
            return {};
        // operator[] overwrites, so "a=1&a=2" leaves a mapped to "2".
        result[piece.substr(0, eq)] = piece.substr(eq + 1);
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return result;
}

std::string toHex(const u8* data, s32 length, bool lowerCase) {
    if (!data || length <= 0)
        return {};
    const char* digits = lowerCase ? kLowerDigits : kUpperDigits;
    std::string out;
    out.reserve(static_cast<size_t>(length) * 2);
    for (s32 i = 0; i < length; ++i) {
        // The byte 0xAB gives "ab" or "AB", depending on lowerCase.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string byteToHex(u8 value) {
    return toHex(&value, 1, false);
}

u8 hexToByte(const std::string& text) {
    // Leading blanks and an optional "0x" as strtoul reads them.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // "0x" is skipped only when a hex digit follows it, so "0x" alone reads as the single digit 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && hexValue(text[i + 2]) >= 0)
        i += 2;
    unsigned value = 0;
    for (; i < text.size(); ++i) {
        int digit = hexValue(text[i]);
        if (digit < 0)
            break;
        // The mask keeps the low eight bits, so only the last two digits read decide the result:
        // "1234" gives 0x34 and "0x1F" gives 0x1F.
        value = (value << 4) | static_cast<unsigned>(digit);
    }
    return static_cast<u8>(value & 0xFF);
}

std::string toBase64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes, padding included.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit indexes, highest first.
        u32 v = (u32(u8(bytes[i])) << 16) | (u32(u8(bytes[i + 1])) << 8) | u32(u8(bytes[i + 2]));
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // Example: "M" (0x4D) leaves rest 1, which gives indexes 19 and 16, "TQ", followed by "==".
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        u32 v = u32(u8(bytes[i])) << 16;
        if (rest == 2)
            v |= u32(u8(bytes[i + 1])) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string bytesToString(const u8* data, u32 length) {
    if (!data || length == 0)
        return {};
    // Copies exactly length bytes, so zero bytes inside the data are kept.
    return std::string(reinterpret_cast<const char*>(data), length);
}

} // namespace qx::http
