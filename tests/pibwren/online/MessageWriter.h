#pragma once
// Writes network messages as the sender makes them: the inner text (u16
// big-endian byte count, UTF-16BE units) scrambled with the text seed, the
// "MSG\0" header with the CRC-32 of the scrambled text and its length, and
// the whole scrambled with the message seed. Each field can be set wrong on
// purpose. Used by the tests and the fuzz seed writer.
#include <optional>
#include <string>

#include "qx/math/Random.h"
#include "qx/math/hash/CRC32.h"
#include "tests/support/ByteWriter.h"

namespace pibwren::online::testing {

inline std::string scramble(std::string bytes, u32 seed) {
    qx::math::Random random(1);
    random.setSeed(seed);
    for (char& c : bytes)
        c = static_cast<char>(static_cast<u8>(c) ^ static_cast<u8>(random.getNext(256)));
    return bytes;
}

// The u16 big-endian byte count (the text's unless given) and the units.
inline std::string innerText(const std::u16string& text, std::optional<u16> count = std::nullopt) {
    const u16 n = count ? *count : static_cast<u16>(text.size() * 2);
    std::string out{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    for (const char16_t unit : text) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
    }
    return out;
}

struct MessageFields {
    std::string signature = std::string("MSG\0", 4);
    std::optional<u32> checksum; // default: the CRC-32 of the scrambled text
    std::optional<u32> length;   // default: the text's length
};

// The header and text before the whole is scrambled.
inline std::string plainMessage(const std::string& inner, u32 textSeed, const MessageFields& fields = {}) {
    const std::string text = scramble(inner, textSeed);
    const u32 crc =
        qx::math::hash::CRC32::calcCRC(reinterpret_cast<const u8*>(text.data()), static_cast<s32>(text.size()));
    qx::test::ByteWriter w;
    w.text(fields.signature).u32v(fields.checksum.value_or(crc)).u32v(fields.length.value_or(u32(text.size())));
    w.text(text);
    return w.bytes;
}

inline std::string writeMessage(const std::string& inner, u32 messageSeed, u32 textSeed,
                                const MessageFields& fields = {}) {
    return scramble(plainMessage(inner, textSeed, fields), messageSeed);
}

} // namespace pibwren::online::testing
