#pragma once
// Typed binary streams: booleans, 8- to 64-bit integers and floats in a
// selectable byte order (little-endian unless switched). A stream never
// reports by itself: once its state is not good every later operation does
// nothing, so a reader runs its whole sequence and checks the state once.
#include <string>

#include "qx/code/Types.h"
#include "qx/fs/File.h"

namespace qx::streams {

class BIOStreamBase {
public:
    static constexpr s32 STATE_GOOD = 0;
    static constexpr s32 STATE_SHORT_READ = 2;  // a read returned fewer bytes than asked
    static constexpr s32 STATE_FAILED = 4;      // no source, or used while not good

    BIOStreamBase() = default;
    virtual ~BIOStreamBase() = default;
    BIOStreamBase(const BIOStreamBase&) = delete;
    BIOStreamBase& operator=(const BIOStreamBase&) = delete;

    s32 getState() const { return state_; }
    void setState(s32 state) { state_ = state; }
    void addState(s32 flags) { state_ |= flags; }
    bool isGood() const { return state_ == STATE_GOOD; }

    bool isLittleEndian() const { return littleEndian_; }
    void setLittleEndian(bool littleEndian) { littleEndian_ = littleEndian; }

private:
    s32 state_ = STATE_GOOD;
    bool littleEndian_ = true;
};

class BIStream : public BIOStreamBase {
public:
    // Reads up to count bytes; returns how many arrived.
    virtual s32 read(void* buffer, s32 count) = 0;

    BIStream& operator>>(bool& value);
    BIStream& operator>>(u8& value);
    BIStream& operator>>(s8& value);
    BIStream& operator>>(char& value);
    BIStream& operator>>(u16& value);
    BIStream& operator>>(s16& value);
    BIStream& operator>>(u32& value);
    BIStream& operator>>(s32& value);
    BIStream& operator>>(u64& value);
    BIStream& operator>>(s64& value);
    // Float outputs become 0.0 when the read fails.
    BIStream& operator>>(f32& value);
    BIStream& operator>>(f64& value);
    BIStream& operator>>(BIStream& (*manipulator)(BIStream&)) { return manipulator(*this); }

    // Straight into the buffer; a short read keeps the bytes that arrived.
    BIStream& readBytes(void* buffer, s32 count);

private:
    bool readRaw(u8* bytes, s32 count);
    u64 compose(const u8* bytes, s32 count) const;
};

class BOStream : public BIOStreamBase {
public:
    virtual s32 write(const void* buffer, s32 count) = 0;

    BOStream& operator<<(bool value);
    BOStream& operator<<(u8 value);
    BOStream& operator<<(s8 value);
    BOStream& operator<<(char value);
    BOStream& operator<<(u16 value);
    BOStream& operator<<(s16 value);
    BOStream& operator<<(u32 value);
    BOStream& operator<<(s32 value);
    BOStream& operator<<(u64 value);
    BOStream& operator<<(s64 value);
    BOStream& operator<<(f32 value);
    BOStream& operator<<(f64 value);
    BOStream& operator<<(BOStream& (*manipulator)(BOStream&)) { return manipulator(*this); }

    BOStream& writeBytes(const void* buffer, s32 count);

private:
    void writeValue(u64 value, s32 count);
};

// A stream over a file of the registered file systems.
class BIFStream : public BIStream {
public:
    // Opens path for reading on the file system; state 4 when that fails.
    BIFStream(const std::string& path, s32 fileSystemId);
    // Reads an already open file; state 4 for an empty pointer.
    explicit BIFStream(const fs::FilePtr& file);
    ~BIFStream() override = default;

    s32 read(void* buffer, s32 count) override;
    const fs::FilePtr& getFile() const { return file_; }

private:
    fs::FilePtr file_;
};

// Records whether a stream was good when made; when it was not, adds flag 4.
class StreamGuard {
public:
    explicit StreamGuard(BIOStreamBase& stream);
    bool wasGood() const { return good_; }
    explicit operator bool() const { return good_; }

private:
    bool good_;
};

} // namespace qx::streams
