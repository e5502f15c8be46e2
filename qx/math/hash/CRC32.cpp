#include "qx/math/hash/CRC32.h"

#include <array>

namespace qx::math::hash {

namespace {

// One table for every calculator and for the static update, built at compile
// time so that it exists whether or not a calculator is alive.
constexpr std::array<u32, 256> makeTable() {
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<u32, 256> kTable = makeTable();

} // namespace

u32 CRC32::update(u32& reg, const u8* data, s32 length) {
    u32 r = reg;
    for (s32 i = 0; i < length; ++i)
        r = (r >> 8) ^ kTable[(r ^ data[i]) & 0xFF];
    reg = r;
    return r;
}

void CRC32::update(const u8* data, s32 length) {
    update(register_, data, length);
}

u32 CRC32::calcCRC(const u8* data, s32 length) {
    u32 reg = 0xFFFFFFFFu;
    return ~update(reg, data, length);
}

} // namespace qx::math::hash
