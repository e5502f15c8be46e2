#pragma once
// Big-endian fields of the 2D animation records on a cursor with a count of
// bytes remaining. A reader that runs short, or meets a number that is not
// finite, turns bad and reads zeros from then on, so a record is checked
// once at its end.
#include <cmath>
#include <cstring>
#include <string>

#include "qx/code/Types.h"
#include "qx/math/Range.h"

namespace qx::engine::anim2d::record {

struct Reader {
    const u8*& cursor;
    u32& remaining;
    bool ok = true;

    Reader(const u8*& c, u32& r) : cursor(c), remaining(r) {}

    bool take(u32 n) {
        if (!ok || remaining < n) {
            ok = false;
            return false;
        }
        return true;
    }
    u8 u8v() {
        if (!take(1)) return 0;
        const u8 v = *cursor;
        ++cursor;
        --remaining;
        return v;
    }
    u16 u16v() {
        if (!take(2)) return 0;
        const u16 v = static_cast<u16>((cursor[0] << 8) | cursor[1]);
        cursor += 2;
        remaining -= 2;
        return v;
    }
    f32 f32v() {
        if (!take(4)) return 0.0f;
        const u32 bits = (u32(cursor[0]) << 24) | (u32(cursor[1]) << 16) | (u32(cursor[2]) << 8) | u32(cursor[3]);
        cursor += 4;
        remaining -= 4;
        f32 v;
        std::memcpy(&v, &bits, 4);
        if (!std::isfinite(v)) {
            ok = false;
            return 0.0f;
        }
        return v;
    }
    // A range stored min then max; one stored upside down is read sorted.
    math::Range range() {
        const f32 a = f32v();
        const f32 b = f32v();
        return a <= b ? math::Range{a, b} : math::Range{b, a};
    }
    // A u16 length, then the bytes; a length beyond what remains fails.
    std::string text() {
        const u16 n = u16v();
        if (!take(n)) return std::string();
        std::string s(reinterpret_cast<const char*>(cursor), n);
        cursor += n;
        remaining -= n;
        return s;
    }
    // Both version bytes must match.
    bool version(u8 major, u8 minor) {
        const u8 a = u8v();
        const u8 b = u8v();
        if (a != major || b != minor) ok = false;
        return ok;
    }
};

// The writer is only used after the room was checked.
struct Writer {
    u8*& cursor;
    u32& remaining;

    Writer(u8*& c, u32& r) : cursor(c), remaining(r) {}

    void u8v(u32 v) {
        *cursor++ = static_cast<u8>(v);
        --remaining;
    }
    void u16v(u32 v) {
        u8v(v >> 8);
        u8v(v);
    }
    void f32v(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        u8v(bits >> 24);
        u8v(bits >> 16);
        u8v(bits >> 8);
        u8v(bits);
    }
    void range(const math::Range& r) {
        f32v(r.min);
        f32v(r.max);
    }
    // Names longer than 65535 bytes are cut, as their stored length says.
    void text(const std::string& s) {
        const u32 n = s.size() > 0xFFFF ? 0xFFFF : static_cast<u32>(s.size());
        u16v(n);
        std::memcpy(cursor, s.data(), n);
        cursor += n;
        remaining -= n;
    }
};

// The stored size of a name.
inline u32 textSize(const std::string& s) { return 2 + (s.size() > 0xFFFF ? 0xFFFF : static_cast<u32>(s.size())); }

} // namespace qx::engine::anim2d::record
