/*
 * Packs a key bindings map into count-prefixed records and reads it back; the writer stays within
 * the limits that the reader's bounds checks enforce.
 */
#include "pibwren/input/KeyBindingsFile.h"

#include <algorithm>
#include <limits>

namespace pibwren::input {

std::vector<u8> encodeKeyBindings(const qx::input::KeyBindings& bindings) {
    // Byte 0 is the record count, raised only after a whole record is written.
    std::vector<u8> out{0};
    for (const auto& [name, keys] : bindings) {
        if (keys.empty() || name.size() > std::numeric_limits<u16>::max())
            continue;
        const size_t keyCount = std::min<size_t>(keys.size(), 255);
        // A 256th record, or one that would pass 4096 bytes, ends the output rather than being
        // skipped; e.g. a 5-byte name with 3 keys needs 2 + 5 + 1 + 3 = 11 bytes.
        if (out[0] == 255 || out.size() + 3 + name.size() + keyCount > KEY_BINDINGS_MAX_BYTES)
            break;
        out.push_back(static_cast<u8>(name.size() >> 8));
        out.push_back(static_cast<u8>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(static_cast<u8>(keyCount));
        out.insert(out.end(), keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keyCount));
        ++out[0];
    }
    return out;
}

std::optional<qx::input::KeyBindings> decodeKeyBindings(const u8* data, size_t size) {
    if (!data || size == 0)
        return std::nullopt;
    size_t at = 1;
    auto take = [&](size_t count) -> const u8* {
        // Checked as remaining space, so at never passes size and the subtraction cannot wrap.
        if (size - at < count)
            return nullptr;
        const u8* p = data + at;
        at += count;
        return p;
    };
    qx::input::KeyBindings result;
    for (u32 record = 0; record < data[0]; ++record) {
        const u8* length = take(2);
        if (!length)
            return std::nullopt;
        const u8* name = take(size_t(length[0]) << 8 | length[1]);
        // Each step runs only if the one before got its bytes; a key count of 0 still yields a
        // non-null pointer, so a record with no keys decodes to an empty list.
        const u8* count = name ? take(1) : nullptr;
        const u8* keys = count ? take(*count) : nullptr;
        if (!keys)
            return std::nullopt;
        result[std::string(reinterpret_cast<const char*>(name), size_t(length[0]) << 8 | length[1])]
            .assign(keys, keys + *count);
    }
    return result;
}

} // namespace pibwren::input
