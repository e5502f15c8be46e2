// Resource identifiers, their hashes and the resolver on an in-memory data
// file system.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

using namespace qx::engine;

namespace {

// zlib's standard CRC-32 of the bytes, used as a reference for the name hash.
u32 zlibCrc(const std::string& bytes) {
    return static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// One entry of an LSB-first CRC table: eight right shifts, xoring the polynomial whenever the low
// bit was set. With the register starting at 0, a one-byte hash equals the entry for that byte,
// e.g. hash("a", 0) = entry['a'].
u32 tableEntry(u32 polynomial, u32 i) {
    for (int k = 0; k < 8; ++k)
        i = (i & 1) ? (i >> 1) ^ polynomial : i >> 1;
    return i;
}

class Resolver : public ::testing::Test {
protected:
    // LC_ALL is saved, then set to German, so the resolver's language lookup tries "de" before
    // English. The memory file system is mounted as the data file system.
    void SetUp() override {
        const char* lc = std::getenv("LC_ALL");
        savedLc = lc ? lc : "";
        hadLc = lc != nullptr;
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        mem = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(mem);
        ASSERT_TRUE(FileUtils::createInstance());
        utils = FileUtils::getInstance();
    }
    void TearDown() override {
        // Restores LC_ALL exactly, unsetting it if it was absent before.
        FileUtils::destroyInstance();
        if (hadLc)
            ::setenv("LC_ALL", savedLc.c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> mem;
    FileUtils* utils = nullptr;
    std::string savedLc;
    bool hadLc = false;
};

} // namespace

TEST(AssetID, Hashes) {
    // Empty text hashes to 0 for both kinds.
    EXPECT_EQ(FileUtils::hash("", 0), 0u);
    EXPECT_EQ(FileUtils::hash("", 1), 0u);
    // The second argument picks the polynomial: 0 for names, 1 for namespaces.
    EXPECT_EQ(FileUtils::hash("a", 0), tableEntry(0xEDB88320u, 'a'));
    EXPECT_EQ(FileUtils::hash("a", 1), tableEntry(0x12477CDFu, 'a'));
    // With the register starting at 0 and no complement, the name hash is the
    // standard CRC-32 of the reversed text corrected by that of as many zeros.
    for (std::string text : {"logo", "default", "fx.shaders", "a longer resource name"}) {
        const std::string reversed(text.rbegin(), text.rend());
        EXPECT_EQ(FileUtils::hash(text, 0), zlibCrc(reversed) ^ zlibCrc(std::string(text.size(), '\0'))) << text;
    }
    EXPECT_EQ(FileUtils::hash("\xff", 0), tableEntry(0xEDB88320u, 0xFF)) << "bytes above 127 are unsigned";
}

TEST(AssetID, TextFormAndNames) {
    // Sixteen uppercase hex digits: the name hash, then the namespace hash.
    EXPECT_EQ(AssetID(0x1234ABCDu, 1u).toString(), "1234ABCD00000001");
    const AssetID logo("logo", "menu");
    EXPECT_EQ(logo.nameHash, FileUtils::hash("logo", 0));
    EXPECT_EQ(logo.namespaceHash, FileUtils::hash("menu", 1));
    EXPECT_EQ(std::string(getFileTypeExtension(FileType::Shader)), ".fxo");
    EXPECT_EQ(std::string(getFileTypeExtension(FileType::SceneObject)), ".eso");
    // A type with no extension maps to an empty string, so the file name is the bare id.
    EXPECT_EQ(std::string(getFileTypeExtension(static_cast<FileType>(9))), "");
    ASSERT_TRUE(FileUtils::createInstance());
    EXPECT_EQ(FileUtils::getInstance()->getFileName(AssetID(1, 2), static_cast<FileType>(-1)),
              "0000000100000002");
    EXPECT_EQ(FileUtils::getInstance()->getFileName(AssetID(1, 2), FileType::Texture), "0000000100000002.etx");
    FileUtils::destroyInstance();
    // After destroyInstance, the instance pointer is null again.
    EXPECT_EQ(FileUtils::getInstance(), nullptr);
}

TEST_F(Resolver, NamespaceFolders) {
    // Lines may end in CRLF or LF, and a comma separates entries on one line. Dots become folder
    // separators with a trailing slash: "fx.shaders" gives "fx/shaders/". An unlisted namespace
    // gives "".
    mem->addFile("namespace.txt", "fx.shaders\r\nmenu,fx.shaders\n");
    utils->loadNamespaces();
    EXPECT_EQ(utils->getNamespaceDirectory(FileUtils::hash("fx.shaders", 1)), "fx/shaders/");
    EXPECT_EQ(utils->getNamespaceDirectory(FileUtils::hash("menu", 1)), "menu/");
    EXPECT_EQ(utils->getNamespaceDirectory(FileUtils::hash("unknown", 1)), "");

    const AssetID shader("blur", "fx.shaders");
    mem->addFile("fx/shaders/" + shader.toString() + ".fxo", "FX");
    EXPECT_TRUE(utils->exists(shader, FileType::Shader));
    auto file = utils->getFile(shader, FileType::Shader);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getLength(), 2);
}

TEST_F(Resolver, MissingNamespaceListKeepsEverythingAtTheRoot) {
    // Without namespace.txt, every namespace resolves to the root folder.
    utils->loadNamespaces();
    const AssetID id("logo", "menu");
    mem->addFile(id.toString() + ".etx", "T");
    EXPECT_TRUE(utils->exists(id, FileType::Texture));
    EXPECT_TRUE(utils->getFile(id, FileType::Texture));
}

TEST_F(Resolver, LocalisedCopiesAreFoundBySystemLanguageThenEnglish) {
    mem->addFile("namespace.txt", "menu");
    utils->loadNamespaces();
    const AssetID logo("logo", "menu");
    // A localised copy lives in namespace "lang.<code>.menu", i.e. folder "lang/<code>/menu/",
    // under the same name hash.
    const AssetID german(logo.nameHash, FileUtils::hash("lang.de.menu", 1));
    const AssetID english(logo.nameHash, FileUtils::hash("lang.en.menu", 1));

    EXPECT_FALSE(utils->getFile(logo, FileType::Texture));
    mem->addFile("lang/en/menu/" + english.toString() + ".etx", "en");
    // exists checks only the main folder; getFile also falls back to language copies.
    EXPECT_FALSE(utils->exists(logo, FileType::Texture)) << "no language fallback";
    auto file = utils->getFile(logo, FileType::Texture);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getLength(), 2);

    mem->addFile("lang/de/menu/" + german.toString() + ".etx", "deu");
    file = utils->getFile(logo, FileType::Texture);
    ASSERT_TRUE(file);
    // The order of preference is the main folder, then the LC_ALL language (de, 3 bytes), then
    // English (2 bytes); the main copy (4 bytes) wins once added.
    EXPECT_EQ(file->getLength(), 3);

    mem->addFile("menu/" + logo.toString() + ".etx", "main");
    EXPECT_EQ(utils->getFile(logo, FileType::Texture)->getLength(), 4);
}

TEST_F(Resolver, LoadReadsTwoLittleEndianWords) {
    // Nine bytes: load reads eight as two little-endian words, 01 02 03 04 to 0x04030201 and 05 06
    // 07 08 to 0x08070605.
    mem->addFile("ids", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));
    auto file = qx::fs::open("ids", qx::fs::MODE_READ, qx::fs::DATA_FILE_SYSTEM);
    AssetID id;
    EXPECT_TRUE(id.load(file));
    EXPECT_EQ(id, AssetID(0x04030201u, 0x08070605u));
    // With one byte left, the load fails and the id keeps its previous value.
    EXPECT_FALSE(id.load(file)) << "one byte left";
    EXPECT_EQ(id, AssetID(0x04030201u, 0x08070605u));
}
