#pragma once
// Little-endian fields of the binary save files: a writer that appends to a
// byte string and a reader over one that answers false once the bytes run out.
#include <cstring>
#include <string>

#include "qx/code/Types.h"

namespace pibwren::progress {

class SaveWriter {
public:
    void u8v(u32 value) { bytes.push_back(static_cast<char>(value & 0xFF)); }
    void boolean(bool value) { u8v(value ? 1 : 0); }
    void u16v(u32 value) { put(static_cast<u16>(value)); }
    void s32v(s32 value) { put(value); }
    void raw(const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); }

    std::string bytes;

private:
    template <typename T>
    void put(T value) {
        raw(&value, sizeof value); // the game runs on little-endian machines only
    }
};

class SaveReader {
public:
    explicit SaveReader(const std::string& bytes) : data_(bytes) {}

    bool u8v(u8& out) { return get(out); }
    bool boolean(bool& out) {
        u8 byte = 0;
        if (!get(byte))
            return false;
        out = byte != 0;
        return true;
    }
    bool u16v(u16& out) { return get(out); }
    bool s32v(s32& out) { return get(out); }
    bool raw(void* out, size_t size) {
        if (data_.size() - position_ < size)
            return false;
        std::memcpy(out, data_.data() + position_, size);
        position_ += size;
        return true;
    }
    size_t remaining() const { return data_.size() - position_; }

private:
    template <typename T>
    bool get(T& out) {
        return raw(&out, sizeof out);
    }

    const std::string& data_;
    size_t position_ = 0;
};

} // namespace pibwren::progress
