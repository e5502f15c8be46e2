/*
 * Typed binary reading and writing on top of the streams' raw read and write calls, in the byte
 * order that isLittleEndian reports. Every typed read goes through readRaw, which reads nothing
 * once the stream is not good, and then through compose, which builds the value from its bytes.
 * Every typed write goes through writeValue, which splits a value into bytes. Floating values
 * travel as the bit patterns of integers of the same width. The file stream reads through a file
 * handle and starts in the failed state when it has none.
 */
#include "qx/streams/BinaryStream.h"

#include <cstring>

#include "qx/fs/FileFunctions.h"

namespace qx::streams {

// ---- input ----

bool BIStream::readRaw(u8* bytes, s32 count) {
    // A stream that is not good reads nothing and only adds the failed state, so in a chain of
    // reads, every read after the first failure does no work.
    if (!isGood()) {
        addState(STATE_FAILED);
        return false;
    }
    // A short read sets the short-read state and returns false, so no value is built from partly
    // filled bytes.
    if (read(bytes, count) < count) {
        setState(STATE_SHORT_READ);
        return false;
    }
    return true;
}

u64 BIStream::compose(const u8* bytes, s32 count) const {
    u64 value = 0;
    for (s32 i = 0; i < count; ++i) {
        // The most significant byte is shifted in first, and in little-endian order that is the
        // last byte. The bytes 34 12 give 0x1234 in little-endian order and 0x3412 in big-endian
        // order.
        const u8 byte = isLittleEndian() ? bytes[count - 1 - i] : bytes[i];
        value = (value << 8) | byte;
    }
    return value;
}

// On a failed read the integer keeps its previous value. The cast keeps the low bytes, so FF FE
// read as s16 in big-endian order becomes -2.
#define QX_STREAM_READ_INT(T)                                   \
    BIStream& BIStream::operator>>(T& value) {                  \
        u8 bytes[sizeof(T)];                                    \
        if (readRaw(bytes, sizeof(T)))                          \
            value = static_cast<T>(compose(bytes, sizeof(T)));  \
        return *this;                                           \
    }

QX_STREAM_READ_INT(u8)
QX_STREAM_READ_INT(s8)
QX_STREAM_READ_INT(char)
QX_STREAM_READ_INT(u16)
QX_STREAM_READ_INT(s16)
QX_STREAM_READ_INT(u32)
QX_STREAM_READ_INT(s32)
QX_STREAM_READ_INT(u64)
QX_STREAM_READ_INT(s64)

#undef QX_STREAM_READ_INT

BIStream& BIStream::operator>>(bool& value) {
    u8 byte;
    if (readRaw(&byte, 1))
        value = byte != 0;
    return *this;
}

BIStream& BIStream::operator>>(f32& value) {
    u8 bytes[4];
    if (!readRaw(bytes, 4)) {
        // Unlike the integers, floating values are set to zero when a read fails.
        value = 0.0f;
        return *this;
    }
    const u32 bits = static_cast<u32>(compose(bytes, 4));
    // memcpy moves the bit pattern unchanged, so the float comes back exactly as operator<< wrote
    // it.
    std::memcpy(&value, &bits, 4);
    return *this;
}

BIStream& BIStream::operator>>(f64& value) {
    u8 bytes[8];
    if (!readRaw(bytes, 8)) {
        value = 0.0;
        return *this;
    }
    const u64 bits = compose(bytes, 8);
    std::memcpy(&value, &bits, 8);
    return *this;
}

BIStream& BIStream::readBytes(void* buffer, s32 count) {
    if (!isGood()) {
        addState(STATE_FAILED);
        return *this;
    }
    if (read(buffer, count) < count)
        setState(STATE_SHORT_READ);
    return *this;
}

// ---- output ----

void BOStream::writeValue(u64 value, s32 count) {
    if (!isGood()) {
        addState(STATE_FAILED);
        return;
    }
    u8 bytes[8];
    for (s32 i = 0; i < count; ++i) {
        // Byte i holds bits shift to shift + 7. In little-endian order the least significant byte
        // comes first, so 0x1234 as u16 is written as 34 12, and compose reads that back as
        // 0x1234.
        const s32 shift = 8 * (isLittleEndian() ? i : count - 1 - i);
        bytes[i] = static_cast<u8>(value >> shift);
    }
    write(bytes, count);
}

BOStream& BOStream::operator<<(bool value) { writeValue(value ? 1 : 0, 1); return *this; }
BOStream& BOStream::operator<<(u8 value) { writeValue(value, 1); return *this; }
// A signed value goes through the unsigned type of the same width; either way, only the low count
// bytes are written.
BOStream& BOStream::operator<<(s8 value) { writeValue(static_cast<u8>(value), 1); return *this; }
BOStream& BOStream::operator<<(char value) { writeValue(static_cast<u8>(value), 1); return *this; }
BOStream& BOStream::operator<<(u16 value) { writeValue(value, 2); return *this; }
BOStream& BOStream::operator<<(s16 value) { writeValue(static_cast<u16>(value), 2); return *this; }
BOStream& BOStream::operator<<(u32 value) { writeValue(value, 4); return *this; }
BOStream& BOStream::operator<<(s32 value) { writeValue(static_cast<u32>(value), 4); return *this; }
BOStream& BOStream::operator<<(u64 value) { writeValue(value, 8); return *this; }
BOStream& BOStream::operator<<(s64 value) { writeValue(static_cast<u64>(value), 8); return *this; }

BOStream& BOStream::operator<<(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    writeValue(bits, 4);
    return *this;
}

BOStream& BOStream::operator<<(f64 value) {
    u64 bits;
    std::memcpy(&bits, &value, 8);
    writeValue(bits, 8);
    return *this;
}

BOStream& BOStream::writeBytes(const void* buffer, s32 count) {
    if (!isGood()) {
        addState(STATE_FAILED);
        return *this;
    }
    write(buffer, count);
    return *this;
}

// ---- file stream ----

BIFStream::BIFStream(const std::string& path, s32 fileSystemId)
    : file_(fs::open(path, fs::MODE_READ, fileSystemId)) {
    // Without a file the stream starts in the failed state, so readRaw stops before it ever calls
    // read.
    if (!file_)
        setState(STATE_FAILED);
}

BIFStream::BIFStream(const fs::FilePtr& file) : file_(file) {
    if (!file_)
        setState(STATE_FAILED);
}

s32 BIFStream::read(void* buffer, s32 count) {
    // Returning 0 when there is no file makes any read count as short.
    return file_ ? file_->read(buffer, count) : 0;
}

// ---- guard ----

StreamGuard::StreamGuard(BIOStreamBase& stream) : good_(stream.isGood()) {
    // The guard records whether the stream was good when it was made, and a stream that was not
    // good gets the failed state added at that point.
    if (!good_)
        stream.addState(BIOStreamBase::STATE_FAILED);
}

} // namespace qx::streams
