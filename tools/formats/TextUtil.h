#pragma once
// Small helpers shared by the format tools: little-endian byte writing and
// reading, trimming, splitting and C-style quoting of text.
#include <cstring>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace tools::text {

struct ByteWriter {
    std::string out;
    void u8(::u8 v) { out.push_back(static_cast<char>(v)); }
    void u16le(::u16 v) {
        u8(static_cast<::u8>(v));
        u8(static_cast<::u8>(v >> 8));
    }
    void u32le(::u32 v) {
        u16le(static_cast<::u16>(v));
        u16le(static_cast<::u16>(v >> 16));
    }
    void f32le(::f32 v) {
        ::u32 bits;
        std::memcpy(&bits, &v, 4);
        u32le(bits);
    }
    void bytes(const std::string& b) { out += b; }
};

struct ByteReader {
    explicit ByteReader(const std::string& in) : data(in) {}
    const std::string& data;
    size_t pos = 0;

    bool u8(::u8& v) {
        if (pos + 1 > data.size())
            return false;
        v = static_cast<::u8>(data[pos++]);
        return true;
    }
    bool u16le(::u16& v) {
        ::u8 a, b;
        if (pos + 2 > data.size() || !u8(a) || !u8(b))
            return false;
        v = static_cast<::u16>(a | (b << 8));
        return true;
    }
    bool u32le(::u32& v) {
        ::u16 a, b;
        if (pos + 4 > data.size() || !u16le(a) || !u16le(b))
            return false;
        v = a | (::u32(b) << 16);
        return true;
    }
    bool f32le(::f32& v) {
        ::u32 bits;
        if (!u32le(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool bytes(size_t n, std::string& v) {
        if (n > data.size() - pos)
            return false;
        v = data.substr(pos, n);
        pos += n;
        return true;
    }
};

std::string trim(const std::string& s);
// The blank-separated words of a line.
std::vector<std::string> words(const std::string& line);
// Splits at every separator, keeping empty pieces ("" gives one empty piece).
std::vector<std::string> splitAll(const std::string& s, char separator);
// Double-quoted form with \\ \" \n \r \t and \xHH for other control bytes.
std::string quote(const std::string& s);
// Reads a quoted string at the start of s; used = bytes taken, quotes included.
bool unquote(const std::string& s, std::string& out, size_t& used, std::string& error);
// Cell escapes of tab-separated tables: \\ \t \n \r.
std::string escapeCell(const std::string& s);
bool unescapeCell(const std::string& s, std::string& out, std::string& error);

} // namespace tools::text
