#pragma once
// One rewind save point: a fixed 14000-byte buffer that the level, the
// sprites and the counters write their state into, block by block, and read
// it back from in the same order. A block is copied whole or not at all: only
// while the cursor plus the block's size stays strictly below the buffer's
// size, so the usable room is 13999 bytes; a block that does not fit is
// skipped and the cursor stays. Nothing of it is ever written to disk.
#include <array>
#include <cstring>
#include <memory>

#include "qx/code/Types.h"

namespace pibwren::progress {

class SavePoint {
public:
    static constexpr u32 SIZE = 14000;
    static constexpr s32 MODE_IDLE = 0;
    static constexpr s32 MODE_READ = 1;
    static constexpr s32 MODE_WRITE = 2;
    static constexpr s32 MODE_WRITE_OTHER = 3; // accepted as write

    explicit SavePoint(s32 mode = MODE_IDLE) : mode_(mode) {}

    // Sets the mode and puts the cursor at the beginning.
    void begin(s32 mode) {
        mode_ = mode;
        cursor_ = 0;
    }
    s32 getMode() const { return mode_; }
    u32 getCursor() const { return cursor_; }
    bool isWriting() const { return mode_ == MODE_WRITE || mode_ == MODE_WRITE_OTHER; }
    bool isReading() const { return mode_ == MODE_READ; }

    // Copies size bytes in at the cursor when writing and they fit; size or 0.
    u32 write(const void* data, u32 size) {
        if (!isWriting() || !fits(size))
            return 0;
        if (size > 0)
            std::memcpy(buffer_.data() + cursor_, data, size);
        cursor_ += size;
        return size;
    }
    // Copies size bytes out at the cursor when reading and they fit; size or 0.
    u32 read(void* data, u32 size) {
        if (!isReading() || !fits(size))
            return 0;
        if (size > 0)
            std::memcpy(data, buffer_.data() + cursor_, size);
        cursor_ += size;
        return size;
    }

private:
    bool fits(u32 size) const { return static_cast<u64>(cursor_) + size < SIZE; }

    std::array<u8, SIZE> buffer_ = {};
    u32 cursor_ = 0;
    s32 mode_ = MODE_IDLE;
};

using SavePointPtr = std::shared_ptr<SavePoint>;

} // namespace pibwren::progress
