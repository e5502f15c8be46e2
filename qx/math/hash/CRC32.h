#pragma once
// The standard CRC-32 (ISO 3309, IEEE 802.3; as in zlib and PNG): reflected
// polynomial 0xEDB88320, register starting at 0xFFFFFFFF, result complemented.
#include "qx/code/Types.h"

namespace qx::math::hash {

class CRC32 {
public:
    CRC32() = default;

    // Feeds bytes through the register.
    void update(const u8* data, s32 length);
    // The same on an outside register, which is stored and returned.
    static u32 update(u32& reg, const u8* data, s32 length);

    // The register as it stands (no final complement).
    u32 getRegister() const { return register_; }
    // The checksum of everything fed so far.
    u32 getCRC() const { return ~register_; }

    // One-call checksum of the bytes; leaves any calculator untouched.
    static u32 calcCRC(const u8* data, s32 length);

private:
    u32 register_ = 0xFFFFFFFFu;
};

} // namespace qx::math::hash
