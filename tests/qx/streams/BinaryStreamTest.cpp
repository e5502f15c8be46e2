// Typed binary streams over files of the in-memory file system.
#include <gtest/gtest.h>

#include <vector>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/streams/BinaryStream.h"

using namespace qx::streams;
using qx::fs::MemoryFileSystem;

namespace {

// Tests pass this id both to create and to the streams, so the streams open names in the memory
// file system made for each test.
constexpr s32 ID = MemoryFileSystem::TEST_ID;

class Streams : public ::testing::Test {
protected:
    void SetUp() override { mem = MemoryFileSystem::create(ID); }
    // Every test stores its one file under the name "f".
    void file(const std::vector<u8>& bytes) { mem->addFile("f", bytes); }
    std::shared_ptr<MemoryFileSystem> mem;
};

// Collects what a BOStream writes.
class VectorStream : public BOStream {
public:
    s32 write(const void* buffer, s32 count) override {
        auto* p = static_cast<const u8*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        // Reports every byte as written, so the stream never sees a short write.
        return count;
    }
    std::vector<u8> bytes;
};

} // namespace

TEST_F(Streams, ByteOrders) {
    // Layout: a u32 read little-endian, then, big-endian, a u32, a u64, 3F800000 as 1.0f, FFFE as
    // -2, 80 as -128 and a byte 2 that reads as true: 24 bytes in all.
    file({0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4, 5, 6, 7, 8, 0x3F, 0x80, 0, 0,
          0xFF, 0xFE, 0x80, 2});
    BIFStream in("f", ID);
    u32 le = 0, be = 0;
    u64 be64 = 0;
    f32 one = 0;
    s16 neg = 0;
    s8 minus = 0;
    bool flag = false;
    in >> le;
    in.setLittleEndian(false);
    in >> be >> be64 >> one >> neg >> minus >> flag;
    EXPECT_EQ(le, 0x78563412u);
    EXPECT_EQ(be, 0x12345678u);
    EXPECT_EQ(be64, 0x0102030405060708ull);
    EXPECT_EQ(one, 1.0f);
    EXPECT_EQ(neg, -2);
    EXPECT_EQ(minus, -128);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(in.isGood());
}

TEST_F(Streams, ShortReadKeepsTheOutputAndStopsLaterReads) {
    file({1, 2, 3, 4});
    BIFStream in("f", ID);
    u8 first = 0;
    u32 value = 0xAAAAAAAA;
    in >> first >> value;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(value, 0xAAAAAAAAu) << "3 bytes left: output unchanged";
    EXPECT_EQ(in.getState(), BIStream::STATE_SHORT_READ);
    u8 next = 9;
    f64 d = 5.0;
    in >> next >> d;
    // Once the stream is not good, integer reads leave their outputs alone but floats are zeroed,
    // and the state becomes 6.
    EXPECT_EQ(next, 9);
    EXPECT_EQ(d, 0.0) << "float outputs become 0 on failure";
    EXPECT_EQ(in.getState(), 6);
}

TEST_F(Streams, MissingFileFailsEveryRead) {
    BIFStream in("missing", ID);
    // A missing file fails at construction, before any read.
    EXPECT_EQ(in.getState(), BIStream::STATE_FAILED);
    s32 i = 7;
    f32 f = 3.0f;
    char buffer[2] = {'x', 'y'};
    in >> i >> f;
    in.readBytes(buffer, 2);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(in.getState(), 4);
    // Constructing from a null FilePtr gives 4, the state the missing file ends in after reads.
    EXPECT_EQ(BIFStream(qx::fs::FilePtr()).getState(), 4);
}

TEST_F(Streams, ReadBytesKeepsWhatArrived) {
    file({'a', 'b'});
    BIFStream in(qx::fs::open("f", qx::fs::MODE_READ, ID));
    char buffer[4] = {'-', '-', '-', '-'};
    in.readBytes(buffer, 4);
    // The two bytes that arrived are kept and the rest of the buffer is untouched.
    EXPECT_EQ(std::string(buffer, 4), "ab--");
    EXPECT_EQ(in.getState(), 2);
}

TEST_F(Streams, GuardAndManipulator) {
    file({1});
    BIFStream in("f", ID);
    EXPECT_TRUE(StreamGuard(in).wasGood());
    // Unary + turns the captureless lambda into a function pointer, so >> receives a plain
    // function taking and returning BIStream&.
    auto bigEndian = [](BIStream& s) -> BIStream& { s.setLittleEndian(false); return s; };
    in >> +bigEndian;
    EXPECT_FALSE(in.isLittleEndian());
    in.setState(2);
    // Constructing a guard on a stream in state 2 makes it 6, and the guard converts to false.
    StreamGuard guard(in);
    EXPECT_FALSE(guard);
    EXPECT_EQ(in.getState(), 6);
}

TEST(OutputStream, WritesInEitherOrderAndStopsWhenNotGood) {
    VectorStream out;
    out << u16(0x1234) << true << s32(-2) << 1.0f;
    out.setLittleEndian(false);
    out << u32(0x12345678) << u64(0x0102030405060708ull) << 1.0f;
    out.writeBytes("z", 1);
    // Little-endian first: 34 12, the bool as one byte 1, -2 as FE FF FF FF and 1.0f as 00 00 80
    // 3F. Then big-endian: 12345678, 0102030405060708 and 3F800000, followed by 'z'. That makes 28
    // bytes.
    EXPECT_EQ(out.bytes, (std::vector<u8>{0x34, 0x12, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 0x12, 0x34,
                                          0x56, 0x78, 1, 2, 3, 4, 5, 6, 7, 8, 0x3F, 0x80, 0, 0, 'z'}));
    out.setState(2);
    // In state 2 the write adds nothing, so the size stays 28 and the state becomes 6.
    out << u8(1);
    EXPECT_EQ(out.bytes.size(), 28u);
    EXPECT_EQ(out.getState(), 6);
}
