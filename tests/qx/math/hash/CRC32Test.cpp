/*
 * Checks the CRC32 calculator against zlib's crc32 over a range of inputs, through both the
 * one-shot static calcCRC and an instance fed with update. It also checks that an instance's
 * running register is the bitwise complement of the finished CRC. Feeding data in pieces, or
 * through a copied or assigned calculator, must give the same result as one pass. Finally, the
 * static register-based update must work with no calculator object alive.
 */
#include "qx/math/hash/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using qx::math::hash::CRC32;

namespace {

// Copies the characters as bytes with no terminating zero, so "123456789" gives nine bytes.
std::vector<u8> bytes(const std::string& s) {
    return std::vector<u8>(s.begin(), s.end());
}

// Reference value: crc32(0, Z_NULL, 0) yields zlib's starting value, which is then extended over
// the whole buffer.
u32 zlibCrc(const std::vector<u8>& data) {
    return static_cast<u32>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

// Deterministic bytes of every value, longer than the table.
std::vector<u8> pattern(std::size_t n) {
    std::vector<u8> data(n);
    u32 x = 12345;
    for (auto& b : data) {
        // One linear congruential step on a 32-bit state that wraps as unsigned arithmetic; each
        // byte is bits 16 to 23 of the new state.
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 16);
    }
    return data;
}

} // namespace

TEST(CRC32, MatchesZlib) {
    // Covers empty input, one byte, short text, runs of a single value and a 4099-byte pattern.
    const std::vector<std::vector<u8>> inputs = {
        {}, bytes("a"), bytes("123456789"), bytes("The quick brown fox jumps over the lazy dog"),
        std::vector<u8>(1000, 0), std::vector<u8>(77, 0xFF), pattern(4099)};
    for (const auto& data : inputs) {
        EXPECT_EQ(CRC32::calcCRC(data.data(), static_cast<s32>(data.size())), zlibCrc(data))
            << data.size() << " bytes";
        CRC32 crc;
        crc.update(data.data(), static_cast<s32>(data.size()));
        EXPECT_EQ(crc.getCRC(), zlibCrc(data));
        // The register holds the complement of the reported CRC.
        EXPECT_EQ(crc.getRegister(), ~zlibCrc(data));
    }
    // A fixed expected value that does not depend on zlib.
    EXPECT_EQ(CRC32::calcCRC(bytes("123456789").data(), 9), 0xCBF43926u);
}

TEST(CRC32, RegisterAndPieces) {
    CRC32 crc;
    // A fresh register is all ones, so the reported CRC (its complement) is 0, the same as for
    // empty input.
    EXPECT_EQ(crc.getRegister(), 0xFFFFFFFFu);
    EXPECT_EQ(crc.getCRC(), 0u);
    // A zero-length update with a null pointer must leave the register untouched.
    crc.update(nullptr, 0);
    EXPECT_EQ(crc.getRegister(), 0xFFFFFFFFu);

    const std::vector<u8> data = pattern(1000);
    crc.update(data.data(), 333);
    // The copy keeps the register as it stood after the first 333 bytes.
    CRC32 copy(crc);
    crc.update(data.data() + 333, 667);
    EXPECT_EQ(crc.getCRC(), CRC32::calcCRC(data.data(), 1000));
    EXPECT_EQ(crc.getCRC(), zlibCrc(data));

    // calcCRC leaves the calculator's own register alone.
    const u32 before = copy.getRegister();
    // Called through an instance, calcCRC must still not touch that instance's register.
    copy.calcCRC(data.data(), 10);
    EXPECT_EQ(copy.getRegister(), before);

    CRC32 assigned;
    assigned = copy;
    assigned.update(data.data() + 333, 667);
    // 333 plus 667 is 1000 bytes, so the assigned calculator must reach the same register as crc.
    EXPECT_EQ(assigned.getRegister(), crc.getRegister());
}

// The static update needs no calculator alive (it used to read a table that
// only existed while one was).
TEST(CRC32, StaticUpdateWithoutCalculator) {
    const std::vector<u8> data = pattern(500);
    u32 reg = 0xFFFFFFFFu;
    // The static update changes the register in place and returns the new value.
    EXPECT_EQ(CRC32::update(reg, data.data(), 200), reg);
    CRC32::update(reg, data.data() + 200, 300);
    // Complementing the register finishes the CRC, as getCRC does.
    EXPECT_EQ(~reg, zlibCrc(data));

    // Same values before, during and after a calculator's life.
    { [[maybe_unused]] CRC32 alive; }
    u32 again = 0xFFFFFFFFu;
    CRC32::update(again, data.data(), 500);
    EXPECT_EQ(again, reg);
}
