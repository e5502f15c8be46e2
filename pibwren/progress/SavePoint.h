#pragma once
// One rewind save point: a buffer that the level, the sprites and the
// counters write their state into, block by block, and read it back from in
// the same order. The buffer grows with what is written, so a big level
// keeps every block; reading copies a block only while it lies wholly inside
// what was written, and a block past the end is skipped with the cursor
// left where it was. Nothing of it is ever written to disk.
#include <cstring>
#include <memory>
#include <vector>

#include "qx/code/Types.h"

namespace pibwren::progress {

class SavePoint {
public:
    static constexpr s32 MODE_IDLE = 0;
    static constexpr s32 MODE_READ = 1;
    static constexpr s32 MODE_WRITE = 2;
    static constexpr s32 MODE_WRITE_OTHER = 3; // accepted as write

    explicit SavePoint(s32 mode = MODE_IDLE) : mode_(mode) {}

    // Sets the mode and puts the cursor at the beginning; writing starts an
    // empty buffer (with room for `expectedSize` bytes).
    void begin(s32 mode, u32 expectedSize = 0) {
        mode_ = mode;
        cursor_ = 0;
        if (isWriting()) {
            buffer_.clear();
            buffer_.reserve(expectedSize);
        }
    }
    // After writing: gives back the room that was not used.
    void finish() { buffer_.shrink_to_fit(); }

    s32 getMode() const { return mode_; }
    u32 getCursor() const { return cursor_; }
    // Bytes written.
    u32 size() const { return u32(buffer_.size()); }
    // Bytes held in memory, the object included.
    size_t memoryUsed() const { return sizeof(*this) + buffer_.capacity(); }
    const std::vector<u8>& bytes() const { return buffer_; }
    bool isWriting() const { return mode_ == MODE_WRITE || mode_ == MODE_WRITE_OTHER; }
    bool isReading() const { return mode_ == MODE_READ; }

    // Copies size bytes in at the cursor when writing; size or 0.
    u32 write(const void* data, u32 size) {
        if (!isWriting())
            return 0;
        if (cursor_ + u64(size) > buffer_.size())
            buffer_.resize(size_t(cursor_) + size);
        if (size > 0)
            std::memcpy(buffer_.data() + cursor_, data, size);
        cursor_ += size;
        return size;
    }
    // Copies size bytes out at the cursor when reading and they were
    // written; size or 0.
    u32 read(void* data, u32 size) {
        if (!isReading() || cursor_ + u64(size) > buffer_.size())
            return 0;
        if (size > 0)
            std::memcpy(data, buffer_.data() + cursor_, size);
        cursor_ += size;
        return size;
    }

private:
    std::vector<u8> buffer_;
    u32 cursor_ = 0;
    s32 mode_ = MODE_IDLE;
};

using SavePointPtr = std::shared_ptr<SavePoint>;

} // namespace pibwren::progress
