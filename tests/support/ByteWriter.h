#pragma once
// Builds little-endian binary records for tests, so a test states its input
// field by field instead of as an opaque blob.
#include "qx/code/Types.h"

#include <cstring>
#include <string>

namespace qx::test {

class ByteWriter {
public:
    ByteWriter& u8v(u8 v) { bytes.push_back(char(v)); return *this; }
    ByteWriter& u16v(u16 v) { return raw(&v, 2); }
    ByteWriter& u32v(u32 v) { return raw(&v, 4); }
    ByteWriter& s32v(s32 v) { return raw(&v, 4); }
    ByteWriter& f32v(f32 v) { return raw(&v, 4); }
    ByteWriter& zeros(size_t n) { bytes.append(n, '\0'); return *this; }
    ByteWriter& text(const std::string& s) { bytes += s; return *this; }
    ByteWriter& raw(const void* p, size_t n) {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    ByteWriter& append(const ByteWriter& other) { bytes += other.bytes; return *this; }
    size_t size() const { return bytes.size(); }

    std::string bytes;
};

} // namespace qx::test
