/*
 * Checks the binary save container: a signature, a 32-bit version, a flag byte, a 32-bit payload
 * size, the payload with every bit inverted, and a CRC-32 over the inverted payload followed by
 * the signature. Short JSON text is stored plain (flag 0) and longer text may be compressed (flag
 * 1). The tests save through an in-memory file system and read the bytes back. They also
 * hand-build containers to probe each size limit, and expect any damage, truncation or mismatch to
 * make loading return false rather than crash.
 */
#include <gtest/gtest.h>

#include <string>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/json/BinaryJson.h"
#include "qx/math/hash/CRC32.h"

using namespace qx;
using code::ErrorStatus;

namespace {

// Only the first kSignatureSize bytes are used, so the terminating zero is never written.
const char kSignature[] = "PBSV";
constexpr s32 kSignatureSize = 4;
constexpr s32 kId = fs::MemoryFileSystem::TEST_ID;

// Container layout offsets for a 4-byte signature.
constexpr size_t kFlagAt = 8;
// The flag sits after 4 signature bytes and the 4-byte version. The size field spans bytes 9 to
// 12.
constexpr size_t kSizeAt = 9;
// 4 + 4 + 1 + 4 = 13. The payload runs up to the last four bytes, which hold the check value.
constexpr size_t kPayloadAt = 13;

// Little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01.
void putU32(std::string& out, u32 v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i));
}

u32 getU32(const std::string& in, size_t at) {
    u32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= u32(u8(in[at + i])) << (8 * i);
    return v;
}

// A container from its parts: payload as stored before inversion; the size
// field may be overridden. The check value is computed properly.
std::string container(u8 flag, const std::string& payload, u32 version = 1, s64 sizeField = -1) {
    // The field order must match kFlagAt, kSizeAt and kPayloadAt. A negative sizeField means the
    // real payload length is written.
    std::string out(kSignature, kSignatureSize);
    putU32(out, version);
    out += static_cast<char>(flag);
    putU32(out, sizeField < 0 ? static_cast<u32>(payload.size()) : static_cast<u32>(sizeField));
    std::string inverted = payload;
    for (char& c : inverted)
        c = static_cast<char>(~c);
    out += inverted;
    // The signature is hashed after the inverted payload, even though it is stored before it.
    math::hash::CRC32 crc;
    crc.update(reinterpret_cast<const u8*>(inverted.data()), static_cast<s32>(inverted.size()));
    crc.update(reinterpret_cast<const u8*>(kSignature), kSignatureSize);
    putU32(out, crc.getRegister());
    return out;
}

class BinaryJsonTest : public ::testing::Test {
protected:
    void SetUp() override { files = fs::MemoryFileSystem::create(); }

    std::string save(const Json::Value& value) {
        {
            // The file goes out of scope at the end of this inner block, before contents() reads
            // what was written.
            fs::FilePtr file = fs::open("save.bin", fs::MODE_WRITE, kId);
            json::saveBinaryJson(value, file, kSignature, kSignatureSize, 1);
        }
        return files->contents("save.bin");
    }

    bool load(const std::string& bytes, Json::Value* out, const char* signature = kSignature, u32 version = 1) {
        // Every call reuses the same name, and the later checks rely on the new bytes taking its
        // place.
        files->addFile("load.bin", bytes);
        fs::FilePtr file = fs::open("load.bin", fs::MODE_READ, kId);
        return json::loadBinaryJson(out, file, signature, kSignatureSize, version);
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
};

TEST_F(BinaryJsonTest, ShortTextsAreStoredPlainLongOnesCompressed) {
    // FastWriter writes a string value as the quoted text and a line feed.
    const std::string text128(125, 'a');
    // 125 letters, two quotes and the line feed make 128 bytes, the largest text kept plain.
    const std::string bytes = save(Json::Value(text128));
    EXPECT_EQ(bytes[kFlagAt], 0);
    EXPECT_EQ(getU32(bytes, kSizeAt), 128u);
    // 13 header bytes, 128 payload bytes and the 4-byte check value.
    EXPECT_EQ(bytes.size(), kPayloadAt + 128 + 4);
    // Inverting the first stored byte again gives back the opening quote.
    EXPECT_EQ(static_cast<char>(~bytes[kPayloadAt]), '"');
    Json::Value out;
    ASSERT_TRUE(load(bytes, &out));
    EXPECT_EQ(out.asString(), text128);

    const std::string text129(126, 'a');
    // One more letter makes 129 bytes, which gets compressed. The compressed size is smaller and
    // padded to a multiple of four.
    const std::string packed = save(Json::Value(text129));
    EXPECT_EQ(packed[kFlagAt], 1);
    EXPECT_LT(getU32(packed, kSizeAt), 129u);
    EXPECT_EQ(getU32(packed, kSizeAt) % 4, 0u);
    ASSERT_TRUE(load(packed, &out));
    EXPECT_EQ(out.asString(), text129);

    // Text that does not shrink stays plain.
    std::string noisy;
    // The characters spread over the printable range with little repetition, so compression gains
    // nothing here.
    for (int i = 0; i < 200; ++i)
        noisy += static_cast<char>('!' + (i * 37) % 90 + (i * 7) % 3);
    Json::Value doc;
    doc["k"] = noisy;
    const std::string plain = save(doc);
    ASSERT_TRUE(load(plain, &out));
    EXPECT_EQ(out, doc);
}

TEST_F(BinaryJsonTest, RoundTripOfADocument) {
    Json::Value doc;
    doc["level"] = json::toJson(u32(12));
    doc["name"] = json::toJson(std::u16string(u"P\u00efb"));
    // The u64 maximum has to survive the round trip; toJson turns it into a decimal string (see
    // Makers).
    doc["time"] = json::toJson(u64(18446744073709551615ull));
    for (int i = 0; i < 100; ++i)
        doc["list"].append(json::toJson(i));
    Json::Value out;
    ASSERT_TRUE(load(save(doc), &out));
    EXPECT_EQ(out.toStyledString(), doc.toStyledString());
}

TEST_F(BinaryJsonTest, DamageIsDetected) {
    Json::Value doc;
    for (int i = 0; i < 60; ++i)
        doc["k" + std::to_string(i)] = i;
    const std::string bytes = save(doc);
    ASSERT_EQ(bytes[kFlagAt], 1);
    Json::Value out;
    ASSERT_TRUE(load(bytes, &out));

    // One bit is flipped in every seventh payload byte, stopping before the last four bytes so
    // only payload is hit. Each such change must be caught.
    for (size_t at = kPayloadAt; at < bytes.size() - 4; at += 7) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        EXPECT_FALSE(load(changed, &out)) << at;
    }
    // A different signature or a different expected version fails even on intact bytes.
    EXPECT_FALSE(load(bytes, &out, "PBSW"));
    EXPECT_FALSE(load(bytes, &out, kSignature, 2));
    // Every proper prefix, from empty up to one byte short, must fail.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(load(bytes.substr(0, length), &out)) << length;
    EXPECT_FALSE(load(bytes, nullptr));

    fs::FilePtr none;
    // With an empty file pointer, loading fails and saving writes nothing without crashing.
    EXPECT_FALSE(json::loadBinaryJson(&out, none, kSignature, kSignatureSize, 1));
    json::saveBinaryJson(doc, none, kSignature, kSignatureSize, 1);  // nothing to write to
}

TEST_F(BinaryJsonTest, SizeLimits) {
    Json::Value out;
    // An empty payload fails even though its check value is correct.
    EXPECT_FALSE(load(container(0, ""), &out));  // P = 0
    // A plain payload may exceed the compressed limit, up to the text limit.
    const std::string big = "\"" + std::string(0x200000, 'b') + "\"";
    ASSERT_TRUE(load(container(0, big), &out));
    EXPECT_EQ(out.asString().size(), 0x200000u);
    // Beyond the text limit, or an absurd size field, fails before reading.
    EXPECT_FALSE(load(container(0, "\"" + std::string(0x300000 - 1, 'b') + "\""), &out));
    // Size fields far beyond the real payload of one or eight bytes are refused, and so is a
    // compressed size field of 0x100001.
    EXPECT_FALSE(load(container(0, "1", 1, 0x7FFFFFFF), &out));
    EXPECT_FALSE(load(container(0, "1", 1, 0xFFFFFFFF), &out));
    EXPECT_FALSE(load(container(1, std::string(8, 'x'), 1, 0x100001), &out));

    // A compressed header announcing more than the text limit.
    std::string header = "\x11" + std::string(3, '\0');
    // A kind byte of 0x11 and three zero size bytes are followed by a 32-bit size. Here that size
    // is 0x300001, above the text limit.
    putU32(header, 0x300001);
    EXPECT_FALSE(load(container(1, header + std::string(8, '\0')), &out));
    // Compressed payloads shorter than a header, or whose extended size would
    // lie past the payload.
    EXPECT_FALSE(load(container(1, "\x11\x05\x00"), &out));
    // With four to seven bytes, the zero size bytes call for a 32-bit size that does not fit after
    // the header.
    for (size_t length = 4; length < 8; ++length)
        EXPECT_FALSE(load(container(1, std::string("\x11\x00\x00\x00", 4) + std::string(length - 4, 'z')), &out));
    // A compressed block of another kind is refused.
    EXPECT_FALSE(load(container(1, std::string("\x00\x03\x00\x00" "123\x00", 8)), &out));
}

// A two-byte file is shorter than the signature, and a cut-off object fails to parse.
TEST_F(BinaryJsonTest, ShortOrDeepInputFailsCleanly) {
    Json::Value out;
    EXPECT_FALSE(load("PB", &out));
    EXPECT_FALSE(load(container(0, "{\"a\":"), &out));

    // 1001 levels of nesting fail for arrays and for objects while 100 levels load, so depth is
    // limited somewhere in between.
    std::string deep = std::string(1001, '[') + std::string(1001, ']');
    EXPECT_FALSE(load(container(0, deep), &out));
    std::string deepObjects;
    for (int i = 0; i < 1001; ++i)
        deepObjects += "{\"a\":";
    deepObjects += "1" + std::string(1001, '}');
    EXPECT_FALSE(load(container(0, deepObjects), &out));
    std::string shallow = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(load(container(0, shallow), &out));
}

// 64-bit values come out as decimal strings, and UTF-16 text as UTF-8 bytes: U+00E9 becomes C3 A9.
TEST(JsonValuesTest, Makers) {
    EXPECT_EQ(json::toJson(u32(4000000000u)).asUInt(), 4000000000u);
    EXPECT_EQ(json::toJson(s32(-5)).asInt(), -5);
    EXPECT_TRUE(json::toJson(true).isBool());
    EXPECT_DOUBLE_EQ(json::toJson(0.1f).asDouble(), static_cast<double>(0.1f));
    EXPECT_EQ(json::toJson("text").asString(), "text");
    EXPECT_EQ(json::toJson(std::u16string(u"\u00e9")).asString(), "\xC3\xA9");
    EXPECT_EQ(json::toJson(u64(18446744073709551615ull)).asString(), "18446744073709551615");
    EXPECT_EQ(json::toJson(s64(-9223372036854775807ll - 1)).asString(), "-9223372036854775808");
}

TEST(JsonValuesTest, MemberReaders) {
    Json::Reader reader;
    Json::Value doc;
    ASSERT_TRUE(reader.parse(R"({"neg": -1, "three": 3.0, "text3": "3", "flag": true, "f": 2.5,
        "big": "18446744073709551615", "s64": "-42", "bad": "\u00c3(", "name": "P\u00efb",
        "obj": {"x": 1}, "empty": {}, "nul": null, "arr": [1, 2]})",
                             doc));
    // Build a string with the raw bytes C3 28 (not expressible in JSON text).
    doc["raw"] = std::string("\xC3\x28");

    {
        // Readers take either a value and a member name, or just a value, plus an ErrorStatus. A
        // 3.0 number reads as u32 3, and the 64-bit readers read decimal strings.
        ErrorStatus status;
        EXPECT_EQ(json::readU32(doc, "three", &status), 3u);
        EXPECT_EQ(json::readS32(doc, "neg", &status), -1);
        EXPECT_FLOAT_EQ(json::readF32(doc, "f", &status), 2.5f);
        EXPECT_TRUE(json::readBool(doc, "flag", &status));
        EXPECT_EQ(json::readString(doc, "text3", &status), "3");
        EXPECT_EQ(json::readWString(doc, "name", &status), u"P\u00efb");
        EXPECT_EQ(json::readU64(doc, "big", &status), 18446744073709551615ull);
        EXPECT_EQ(json::readS64(doc, "s64", &status), -42);
        EXPECT_EQ(json::readObject(doc, "obj", &status)["x"].asInt(), 1);
        EXPECT_EQ(json::readString(doc["text3"], &status), "3");
        EXPECT_EQ(json::readU64(doc["big"], &status), 18446744073709551615ull);
        EXPECT_FALSE(status.isError());
    }

    // Each case returns true when the reader gave its fallback (0, empty, false or null), and the
    // loop also checks that the status was marked. Strings are not converted to numbers, plain
    // numbers are not read as 64-bit values, an empty object counts as a failure, and bytes that
    // are not valid UTF-8 give no wide string.
    struct Case {
        const char* what;
        bool (*fails)(const Json::Value&, ErrorStatus*);
    } cases[] = {
        {"u32 of -1", [](const Json::Value& d, ErrorStatus* s) { return json::readU32(d, "neg", s) == 0; }},
        {"u32 of \"3\"", [](const Json::Value& d, ErrorStatus* s) { return json::readU32(d, "text3", s) == 0; }},
        {"u32 of null", [](const Json::Value& d, ErrorStatus* s) { return json::readU32(d, "nul", s) == 0; }},
        {"s32 missing", [](const Json::Value& d, ErrorStatus* s) { return json::readS32(d, "none", s) == 0; }},
        {"f32 of text", [](const Json::Value& d, ErrorStatus* s) { return json::readF32(d, "text3", s) == 0.0f; }},
        {"bool of 3", [](const Json::Value& d, ErrorStatus* s) { return !json::readBool(d, "three", s); }},
        {"string of 3", [](const Json::Value& d, ErrorStatus* s) { return json::readString(d, "three", s).empty(); }},
        {"wstring of C3 28",
         [](const Json::Value& d, ErrorStatus* s) { return json::readWString(d, "raw", s).empty(); }},
        {"u64 of -42", [](const Json::Value& d, ErrorStatus* s) { return json::readU64(d, "s64", s) == 0; }},
        {"s64 of number", [](const Json::Value& d, ErrorStatus* s) { return json::readS64(d, "three", s) == 0; }},
        {"empty object",
         [](const Json::Value& d, ErrorStatus* s) { return json::readObject(d, "empty", s).empty(); }},
        {"missing object",
         [](const Json::Value& d, ErrorStatus* s) { return json::readObject(d, "none", s).isNull(); }},
        // Member access on something that is not an object must not throw.
        {"member of array",
         [](const Json::Value& d, ErrorStatus* s) { return json::readU32(d["arr"], "x", s) == 0; }},
        {"member of number",
         [](const Json::Value& d, ErrorStatus* s) { return json::readString(d["three"], "x", s).empty(); }},
        {"object of array",
         [](const Json::Value& d, ErrorStatus* s) { return json::readObject(d["arr"], "x", s).isNull(); }},
        {"string of object", [](const Json::Value& d, ErrorStatus* s) { return json::readString(d["obj"], s).empty(); }},
        {"u64 of number", [](const Json::Value& d, ErrorStatus* s) { return json::readU64(d["three"], s) == 0; }},
    };
    for (const Case& c : cases) {
        ErrorStatus status;
        EXPECT_TRUE(c.fails(doc, &status)) << c.what;
        EXPECT_TRUE(status.isError()) << c.what;
        EXPECT_TRUE(c.fails(doc, nullptr)) << c.what;  // no parent: fallback, nothing recorded
    }

    // A parent already in error: every reader gives its fallback.
    ErrorStatus failed;
    failed.setError();
    EXPECT_EQ(json::readU32(doc, "three", &failed), 0u);
    EXPECT_EQ(json::readString(doc, "text3", &failed), "");
    EXPECT_TRUE(json::readObject(doc, "none", &failed).isNull());
}

} // namespace
