// The registry, the free functions and the typed reads and writes, on the
// in-memory file system.
#include <gtest/gtest.h>

#include <cstring>

#include "qx/code/Buffer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

using namespace qx::fs;

namespace {

// Shared by the fixture and by the lifetime test, which creates its own system under the same
// identifier.
constexpr s32 MEMORY_ID = MemoryFileSystem::TEST_ID;

class Registry : public ::testing::Test {
protected:
    // Each test gets a fresh registered system; the fixture releases it afterwards, which frees
    // the identifier for the next test.
    void SetUp() override { mem = MemoryFileSystem::create(MEMORY_ID); ASSERT_TRUE(mem); }
    std::shared_ptr<MemoryFileSystem> mem;
};

// Builds raw bytes from ints; values above 127 are cut to char, so 0xFF lands as the single byte
// 0xFF.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

} // namespace

TEST_F(Registry, SecondRegistrationUnderOneIdentifierFailsAndKeepsTheFirst) {
    auto other = MemoryFileSystem::create(MEMORY_ID);
    EXPECT_FALSE(other);
    EXPECT_EQ(getFileSystem(MEMORY_ID), mem.get());
    EXPECT_TRUE(mem->isRegistered());

    mem.reset();  // the destructor unregisters
    EXPECT_EQ(getFileSystem(MEMORY_ID), nullptr);
    EXPECT_FALSE(registerFileSystem(nullptr, MEMORY_ID));
}

TEST_F(Registry, UnregisteredIdentifierGivesNeutralAnswers) {
    const s32 none = 42;
    // Identifier 42 has no system, so each call below gives a neutral value (false, null, 0, '/'
    // or an empty string); an empty FilePtr is handled the same way.
    EXPECT_FALSE(open("a", MODE_READ, none));
    EXPECT_FALSE(openDir("a", "*", none));
    EXPECT_FALSE(fileExists("a", none));
    EXPECT_FALSE(dirExists("a", none));
    EXPECT_FALSE(createDir("a", none));
    EXPECT_FALSE(queryCapability6(none));
    EXPECT_EQ(getDirSeparator(none), '/');
    EXPECT_EQ(queryInteger(none), 0);
    EXPECT_EQ(getWorkingDir(none), "");
    EXPECT_EQ(getAbsolutePath("a", none), "");
    EXPECT_FALSE(getFileContent("a", none));

    FilePtr empty;
    char c;
    EXPECT_EQ(read(empty, &c, 1), 0);
    EXPECT_EQ(write(empty, &c, 1), 0);
    EXPECT_FALSE(seek(empty, 0, ORIGIN_BEGIN));
    EXPECT_EQ(getLength(empty), 0);
    EXPECT_FALSE(getFileContent(empty));
    EXPECT_FALSE(close(nullptr));
}

TEST_F(Registry, EmptyPathsAreRefusedBeforeTheFileSystem) {
    // "a" exists, so each failure below comes from the empty side alone.
    mem->addFile("a", "x");
    EXPECT_FALSE(fileExists("", MEMORY_ID));
    EXPECT_FALSE(copyFile("", "b", false, MEMORY_ID));
    EXPECT_FALSE(copyFile("a", "", false, MEMORY_ID));
    EXPECT_FALSE(getFileContent("", MEMORY_ID));
    EXPECT_EQ(getRelativePath("", "a", MEMORY_ID), "");
}

TEST_F(Registry, LastOwnerClosesTheFileAndMembersForward) {
    mem->addFile("data/level.bin", "hello world");
    {
        FilePtr file = open("data/level.bin", MODE_READ, MEMORY_ID);
        ASSERT_TRUE(file);
        EXPECT_EQ(mem->openFileCount(), 1);
        // FilePtr shares ownership: dropping one owner keeps the file open while a copy lives.
        FilePtr copy = file;
        file.reset();
        EXPECT_EQ(mem->openFileCount(), 1);

        char text[5] = {};
        EXPECT_EQ(copy->getLength(), 11);
        // Seeking to 6 and reading 5 bytes of "hello world" ends exactly at the length, 11.
        EXPECT_TRUE(copy->seek(6, ORIGIN_BEGIN));
        EXPECT_EQ(copy->read(text, 5), 5);
        EXPECT_EQ(std::string(text, 5), "world");
        EXPECT_EQ(copy->getPosition(), 11);
        auto content = copy->getContent();
        ASSERT_TRUE(content);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(content->data), content->size), "hello world");
        EXPECT_EQ(copy->getPosition(), 11) << "content read keeps the position";
    }
    EXPECT_EQ(mem->openFileCount(), 0);
    // A failed open leaves no open record behind.
    EXPECT_FALSE(open("missing", MODE_READ, MEMORY_ID));
    EXPECT_EQ(mem->openFileCount(), 0);
}

TEST_F(Registry, EmptyFileHasNoContent) {
    mem->addFile("empty", "");
    // An empty file gives no content, just like a missing one, so a caller cannot tell the two
    // apart by this result.
    EXPECT_FALSE(getFileContent("empty", MEMORY_ID));
    EXPECT_FALSE(getFileContent("missing", MEMORY_ID));
}

TEST_F(Registry, TypedValuesRoundTripLittleEndian) {
    {
        // The writer lives in its own scope so the file is closed before its bytes are checked.
        FilePtr out = open("v", MODE_WRITE, MEMORY_ID);
        EXPECT_TRUE(writeBool(out, true));
        EXPECT_TRUE(writeU16(out, 0x1234));
        EXPECT_TRUE(writeU32(out, 0xA1B2C3D4));
        EXPECT_TRUE(writeFloat(out, 1.5f));
        EXPECT_TRUE(writeString(out, std::string("a\0b", 3)));
        EXPECT_TRUE(writeWString(out, u"h\u00e9"));
    }
    // Layout: bool one byte, integers least significant byte first, float four bytes, string a
    // four-byte length then raw bytes with the zero kept, wide string a two-byte count of bytes
    // then each unit low byte first; the wide text has two units, so its count is 4.
    EXPECT_EQ(mem->contents("v"), bytes({1, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0xC0, 0x3F, 3, 0, 0, 0,
                                         'a', 0, 'b', 4, 0, 'h', 0, 0xE9, 0}));

    FilePtr in = open("v", MODE_READ, MEMORY_ID);
    bool b = false;
    u16 v16 = 0;
    u32 v32 = 0;
    f32 f = 0;
    std::string s;
    std::u16string w;
    EXPECT_TRUE(readBool(in, &b));
    EXPECT_TRUE(readU16(in, &v16));
    EXPECT_TRUE(readU32(in, &v32));
    EXPECT_TRUE(readFloat(in, &f));
    EXPECT_TRUE(readString(in, s));
    EXPECT_TRUE(readWString(in, w));
    EXPECT_TRUE(b);
    EXPECT_EQ(v16, 0x1234);
    EXPECT_EQ(v32, 0xA1B2C3D4u);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(s, std::string("a\0b", 3));
    EXPECT_EQ(w, u"h\u00e9");
    u32 u8v = 7;
    // At the end readU8 fails and leaves its output as it was, unlike readFloat below, which
    // zeroes it.
    EXPECT_FALSE(readU8(in, &u8v)) << "at the end";
    EXPECT_EQ(u8v, 7u);
}

TEST_F(Registry, CountedStringEdges) {
    // count 0: empty and true; count beyond the file: false; wide count 1: empty and true.
    mem->addFile("zero", bytes({0, 0, 0, 0, 'x'}));
    mem->addFile("huge", bytes({0xFF, 0, 0, 0, 'x', 'y'}));
    mem->addFile("wide1", bytes({1, 0, 'x'}));
    std::string s = "old";
    EXPECT_TRUE(readString(open("zero", MODE_READ, MEMORY_ID), s));
    EXPECT_EQ(s, "");
    s = "old";
    FilePtr huge = open("huge", MODE_READ, MEMORY_ID);
    // The count 0xFF asks for more bytes than the two left: the call fails, keeps the old text and
    // has consumed only the four count bytes.
    EXPECT_FALSE(readString(huge, s));
    EXPECT_EQ(s, "old");
    EXPECT_EQ(getPosition(huge), 4) << "the text is not read";
    std::u16string w = u"old";
    // A wide count of 1 byte holds no whole unit, so the result is empty and the read succeeds.
    EXPECT_TRUE(readWString(open("wide1", MODE_READ, MEMORY_ID), w));
    EXPECT_EQ(w, u"");
}

TEST_F(Registry, FloatReadWithTwoBytesLeftFailsWithZero) {
    mem->addFile("f", bytes({1, 2}));
    f32 value = 9.0f;
    EXPECT_FALSE(readFloat(open("f", MODE_READ, MEMORY_ID), &value));
    EXPECT_EQ(value, 0.0f);
    value = 9.0f;
    EXPECT_FALSE(readFloat(FilePtr(), &value));
    EXPECT_EQ(value, 0.0f);
}

TEST_F(Registry, WideStringTooLongForItsCountIsRefusedBeforeWriting) {
    FilePtr out = open("w", MODE_WRITE, MEMORY_ID);
    // 32768 units need 65536 bytes, one more than a two-byte count can hold, so nothing is
    // written; 32767 units give a count of 65534 and a file of 2 + 65534 bytes.
    EXPECT_FALSE(writeWString(out, std::u16string(32768, u'a')));
    EXPECT_EQ(getLength(out), 0);
    EXPECT_TRUE(writeWString(out, std::u16string(32767, u'a')));
    EXPECT_EQ(getLength(out), 2 + 2 * 32767);
    out.reset();
    std::u16string back;
    EXPECT_TRUE(readWString(open("w", MODE_READ, MEMORY_ID), back));
    EXPECT_EQ(back.size(), 32767u);
}

TEST_F(Registry, IsFileNewer) {
    mem->addFile("old", "1");
    mem->addFile("new", "2");
    // The in-memory system gives "new", added later, a strictly later time than "old"; a missing
    // file on either side gives false.
    EXPECT_TRUE(isFileNewer("new", "old", MEMORY_ID));
    EXPECT_FALSE(isFileNewer("old", "new", MEMORY_ID));
    EXPECT_TRUE(isFileNewer("old", "old", MEMORY_ID)) << "equal times count as newer";
    EXPECT_FALSE(isFileNewer("new", "missing", MEMORY_ID));
    EXPECT_FALSE(isFileNewer("missing", "old", MEMORY_ID));
}

TEST_F(Registry, AsyncFormsTransferAtOnceAndCallBack) {
    mem->addFile("a", "abc");
    FilePtr file = open("a", MODE_READ, MEMORY_ID);
    struct Seen { FilePtr file; int calls = 0; } seen;
    auto callback = [](FilePtr f, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->file = f;
        ++s->calls;
    };
    char text[3];
    // The read finishes inside the call: it returns the byte count and has already run the
    // callback once with the same file and the user pointer.
    EXPECT_EQ(readAsync(file, text, 3, callback, &seen), 3);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.file, file);
    EXPECT_FALSE(isAsyncPending(file));
    EXPECT_TRUE(isAsyncDone(file));
    EXPECT_TRUE(waitAsync(file));
}

TEST(RegistryLifetime, FileOutlivingItsFileSystemIsLeftAlone) {
    auto first = MemoryFileSystem::create(MEMORY_ID);
    first->addFile("a", "abc");
    FilePtr file = open("a", MODE_READ, MEMORY_ID);
    DirPtr dir = openDir("", "*", MEMORY_ID);
    ASSERT_TRUE(file);
    ASSERT_TRUE(dir);
    first.reset();  // closes what is still open; nothing leaks

    // A new system under the same identifier must not adopt the old file and folder records: reads
    // give 0, listing gives false, and releasing them later leaves its open count at 0.
    auto second = MemoryFileSystem::create(MEMORY_ID);
    second->addFile("a", "xyz");
    char c = 0;
    EXPECT_EQ(read(file, &c, 1), 0) << "the new system does not take the old record";
    DirEntry entry;
    EXPECT_FALSE(readDir(dir, entry));
    file.reset();
    dir.reset();
    EXPECT_EQ(second->openFileCount(), 0);
}

TEST_F(Registry, ShortWideStringClearsTheOutput) {
    // Count 6 (three units) but only two units and one byte follow.
    mem->addFile("w", bytes({6, 0, 'a', 0, 'b', 0, 'c'}));
    FilePtr file = open("w", MODE_READ, MEMORY_ID);
    std::u16string w = u"old";
    // Count 6 asks for three units, but only five bytes follow: the read fails, clears the output
    // (readString instead keeps it) and has consumed all seven bytes.
    EXPECT_FALSE(readWString(file, w));
    EXPECT_EQ(w, u"");
    EXPECT_EQ(getPosition(file), 7);
}
