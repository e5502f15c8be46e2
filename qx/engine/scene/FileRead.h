#pragma once
// Reading helpers of the scene files: every count a file gives is checked
// against the bytes the file still holds before anything is allocated.
#include "qx/code/Types.h"
#include "qx/fs/File.h"
#include "qx/fs/FileFunctions.h"

#include <string>

namespace qx::engine::scene {

inline s64 bytesLeft(const fs::FilePtr& file) {
    const s32 length = fs::getLength(file);
    const s32 position = fs::getPosition(file);
    return length > position ? s64(length) - position : 0;
}

// An s32 count whose entries take at least bytesEach bytes each: false when
// it is short, negative or more than the file can hold.
inline bool readCount(const fs::FilePtr& file, s32& count, s64 bytesEach) {
    u32 raw = 0;
    if (!fs::readU32(file, &raw)) return false;
    count = s32(raw);
    return count >= 0 && s64(count) * bytesEach <= bytesLeft(file);
}

inline bool readString(const fs::FilePtr& file, u32 length, std::string& out) {
    if (length > bytesLeft(file)) return false;
    out.assign(length, '\0');
    return length == 0 || fs::read(file, out.data(), s32(length)) == s32(length);
}

} // namespace qx::engine::scene
