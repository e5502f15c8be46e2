/*
 * Builds animation record bytes for tests. BE appends big-endian integers, floats and
 * length-prefixed text to one vector, and each writer returns the same object so calls chain. The
 * record functions write a kind-specific part first and then the shared part made by common. Stack
 * builders put a type byte before each entry, and they may write an entry count that differs from
 * the entries given.
 */
#pragma once
// Writers of 2D animation records (big-endian) field by field, so a test
// states a record, or the damage done to one, in a few lines.
#include <cstring>
#include <string>
#include <vector>

#include "qx/code/Types.h"
#include "qx/math/Range.h"

namespace qx::engine::anim2d::test {

struct BE {
    std::vector<u8> bytes;
    // Only the low 8 bits of v are kept, so the other writers can pass wider values.
    BE& u8v(u32 v) { bytes.push_back(static_cast<u8>(v)); return *this; }
    // High byte first: 0x1234 is written as 0x12 then 0x34.
    BE& u16v(u32 v) { return u8v(v >> 8).u8v(v); }
    BE& f32v(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        // The raw float bits go out as two halves, so 1.0f (0x3F800000) becomes 3F 80 00 00.
        return u16v(bits >> 16).u16v(bits & 0xFFFF);
    }
    BE& range(const math::Range& r) { return f32v(r.min).f32v(r.max); }
    BE& text(const std::string& s) {
        // A two-byte length comes first, then the characters with no terminator.
        u16v(static_cast<u32>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    BE& append(const BE& other) {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
};

// The common part of every animation record.
struct Common {
    math::Range duration{1.0f, 1.0f};
    math::Range delay{0.0f, 0.0f};
    u32 timing = 0, tweening = 3, direction = 0, looping = 0;
    std::vector<std::string> tags;
    u32 minor = 3;
};

inline BE common(const Common& c) {
    BE w;
    // Field order is a leading 1, the minor byte, duration and delay as min/max pairs, then the
    // timing, tweening, direction and looping bytes, the tag count and each tag.
    w.u8v(1).u8v(c.minor).range(c.duration).range(c.delay).u8v(c.timing).u8v(c.tweening).u8v(c.direction);
    w.u8v(c.looping).u16v(static_cast<u32>(c.tags.size()));
    for (const std::string& t : c.tags) w.text(t);
    return w;
}

// Kind parts followed by the common part.
inline BE beginEndRecord(math::Range begin, math::Range end, const Common& c = {}) {
    BE w;
    return w.u8v(1).u8v(1).range(begin).range(end).append(common(c));
}

inline BE translationRecord(const std::vector<math::Range>& six, const Common& c = {}) {
    BE w;
    w.u8v(1).u8v(4);
    // Ranges are written in the order given, and their number is not checked.
    for (const math::Range& r : six) w.range(r);
    return w.append(common(c));
}

inline BE gameTranslationRecord(const Common& c = {}) {
    BE w;
    // It has the same header as translationRecord but no ranges.
    return w.u8v(1).u8v(4).append(common(c));
}

inline BE colorRecord(const std::vector<math::Range>& eight, const Common& c = {}) {
    BE w;
    w.u8v(1).u8v(0);
    for (const math::Range& r : eight) w.range(r);
    return w.append(common(c));
}

inline BE particleRecord(const std::string& file, const Common& c = {}) {
    BE w;
    return w.u8v(1).u8v(0).text(file).append(common(c));
}

struct Entry {
    u32 type;
    BE record;
};

inline BE stackRecord(const std::vector<Entry>& entries, bool autosort = true, bool suspended = false,
                      s32 count = -1, u32 minor = 1) {
    BE w;
    // A negative count writes entries.size(). Any other count is written as given, so a test can
    // state a record whose count disagrees with its entries.
    w.u8v(1).u8v(minor).u8v(autosort).u8v(suspended).u16v(count < 0 ? static_cast<u32>(entries.size()) : u32(count));
    for (const Entry& e : entries) w.u8v(e.type).append(e.record);
    return w;
}

inline BE colorStackRecord(const std::vector<BE>& records, bool suspended = false, u32 minor = 0) {
    BE w;
    // Unlike stackRecord, no autosort byte and no per-record type byte are written.
    w.u8v(1).u8v(minor).u8v(suspended).u16v(static_cast<u32>(records.size()));
    for (const BE& r : records) w.append(r);
    return w;
}

} // namespace qx::engine::anim2d::test
