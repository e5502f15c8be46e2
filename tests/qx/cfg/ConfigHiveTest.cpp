/*
 * Tests loading compiled config hives from an in-memory data file system and looking up typed
 * options by dotted path. Each test gets a fresh memory file system from SetUp. load() writes the
 * given bytes to one fixed path and loads from there, and compile() parses hive text, encodes it
 * and passes the bytes to load(). Lookups hand out a handle, -1 when not found, which the typed
 * getters turn into a value; unfound or out-of-range handles read as 0, false or "". The tests
 * also cover rejected files, very deep nesting and the count of live hives.
 */
#include <gtest/gtest.h>

#include <string>

#include "qx/cfg/ConfigHive.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/formats/HiveFormat.h"
#include "tools/formats/TextUtil.h"

using namespace qx;
using qx::cfg::ConfigHive;
namespace hive = tools::hive;

namespace {

class ConfigHiveTest : public ::testing::Test {
protected:
    // A new file system per test keeps one test's files out of the next; ConfigHive::load finds
    // its paths on this data file system.
    void SetUp() override { files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM); }

    cfg::ConfigHivePtr load(const std::string& bytes) {
        // Every load in a test uses the same path, so a later call puts new bytes there;
        // LiveHivesAreCounted reads 2 after loading 1 and then 2.
        files->addFile("config/config.bcfg", bytes);
        return ConfigHive::load("config/config.bcfg");
    }

    cfg::ConfigHivePtr compile(const std::string& text) {
        hive::Hive h;
        std::string error;
        // EXPECT rather than ASSERT, so a parse failure prints the parser's message and the test
        // still goes on to encode whatever h holds.
        EXPECT_TRUE(hive::parseText(text, h, error)) << error;
        return load(hive::encode(h));
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
};

TEST_F(ConfigHiveTest, EmptyHiveLoadsAndFindsNothing) {
    hive::Hive h;
    h.root.name = "pib";
    auto config = load(hive::encode(h));
    ASSERT_TRUE(config);
    // A hive with only a root name misses every path. getString(-1) answers "" instead of failing,
    // and the path form of getInteger answers 0.
    EXPECT_EQ(config->getIntegerHandle("pib.x"), -1);
    EXPECT_EQ(config->getStringHandle("pib.a.b"), -1);
    EXPECT_STREQ(config->getString(-1), "");
    EXPECT_EQ(config->getInteger("pib.x"), 0);
}

TEST_F(ConfigHiveTest, CreatedEmptyHiveAnswersDefaults) {
    // No file is needed here; every typed getter answers its zero default, and getBool and
    // getString take the -1 handle directly.
    auto config = ConfigHive::createEmpty();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->getIntegerHandle("pib.x"), -1);
    EXPECT_EQ(config->getInteger("pib.x"), 0);
    EXPECT_EQ(config->getReal("pib.x"), 0.0f);
    EXPECT_FALSE(config->getBool(config->getBoolHandle("pib.x")));
    EXPECT_STREQ(config->getString(config->getStringHandle("pib.x")), "");
}

TEST_F(ConfigHiveTest, TypedLookupByPath) {
    // pib.lives is defined once as integer and once as real. Handles are looked up per type, so
    // each type finds its own value and the bool lookup finds nothing.
    auto config = compile(
        "integer pib.lives = 3\n"
        "real pib.lives = 1.5\n"  // the same name with another type
        "real pib.game.rewind_mode.autosave_timeout = 2.25\n"
        "string pib.game.title = \"Pib\\twren\"\n"
        "string pib.game.empty = \"\"\n"
        "bool pib.game.on = true\n"
        "bool pib.game.off = false\n"
        "integer pib.game.negative = -2147483648\n");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->getInteger(config->getIntegerHandle("pib.lives")), 3);
    EXPECT_FLOAT_EQ(config->getReal(config->getRealHandle("pib.lives")), 1.5f);
    EXPECT_EQ(config->getBoolHandle("pib.lives"), -1);
    EXPECT_FLOAT_EQ(config->getReal("pib.game.rewind_mode.autosave_timeout"), 2.25f);
    EXPECT_STREQ(config->getString(config->getStringHandle("pib.game.title")), "Pib\twren");
    EXPECT_STREQ(config->getString(config->getStringHandle("pib.game.empty")), "");
    // An empty string still has a handle, so the "" read above is the stored value and not the
    // not-found default.
    EXPECT_NE(config->getStringHandle("pib.game.empty"), -1);
    EXPECT_TRUE(config->getBool(config->getBoolHandle("pib.game.on")));
    EXPECT_FALSE(config->getBool(config->getBoolHandle("pib.game.off")));
    // -2147483647 - 1 spells the lowest int without an out-of-range literal, so the whole negative
    // range is checked.
    EXPECT_EQ(config->getInteger("pib.game.negative"), -2147483647 - 1);

    // Prefixes, case changes, namespace names that are not options, paths without the root, and
    // leading or trailing dots all miss. Matching is exact, segment by segment.
    for (const char* path : {"", "pib", "pibx.lives", "pi.lives", "pib.Lives", "pib.game", "pib.nothing.lives",
                             "pib.game.rewind_mode", "game.title", ".lives", "pib.lives."}) {
        EXPECT_EQ(config->getIntegerHandle(path), -1) << path;
        EXPECT_EQ(config->getStringHandle(path), -1) << path;
    }
    // An option of another type is not found by the integer lookup.
    EXPECT_EQ(config->getIntegerHandle("pib.game.title"), -1);
}

// Built by hand with values the text parser never writes: a bool of 2, an index past its table,
// and an option whose type has no table.
TEST_F(ConfigHiveTest, OddValuesFromTheFile) {
    hive::Hive h;
    h.root.name = "pib";
    h.table(hive::TYPE_BOOL).bools = {2};
    h.table(hive::TYPE_INTEGER).integers = {7};
    h.root.options = {{"flag", hive::TYPE_BOOL, 0}, {"far", hive::TYPE_INTEGER, 5}, {"gone", hive::TYPE_REAL, 0}};
    auto config = load(hive::encode(h));
    ASSERT_TRUE(config);
    // The stored 2 reads as true, so any nonzero bool counts as set.
    EXPECT_TRUE(config->getBool(config->getBoolHandle("pib.flag")));
    // The handle is the stored index, 5, although the integer table holds one value; reading
    // through it gives 0.
    EXPECT_EQ(config->getIntegerHandle("pib.far"), 5);  // handed out, not checked
    EXPECT_EQ(config->getInteger("pib.far"), 0);
    // The real option still gets handle 0 although there is no real table, and reading it gives 0.
    EXPECT_EQ(config->getRealHandle("pib.gone"), 0);
    EXPECT_EQ(config->getReal("pib.gone"), 0.0f);  // no real table at all
    EXPECT_EQ(config->getInteger(1 << 20), 0);
}

// Starts from a hive that loads, then changes one thing at a time, so each failure comes from that
// one change.
TEST_F(ConfigHiveTest, BadFilesGiveNoHive) {
    hive::Hive good;
    good.root.name = "pib";
    good.table(hive::TYPE_STRING).strings = {"a", "bc"};
    good.table(hive::TYPE_REAL).reals = {1.0f};
    good.root.options = {{"s", hive::TYPE_STRING, 1}};
    good.root.children = {hive::Namespace{"sub", {}, {{"r", hive::TYPE_REAL, 0}}}};
    const std::string bytes = hive::encode(good);
    ASSERT_TRUE(load(bytes));

    hive::Hive version2 = good;
    version2.version = 2;
    hive::Hive twoStringTables = good;
    twoStringTables.tables.push_back(good.tables[0]);
    hive::Hive badType = good;
    badType.tables[1].type = 4;
    hive::Hive fiveTables = good;
    fiveTables.tables.resize(5);
    for (const hive::Hive* bad : {&version2, &twoStringTables, &badType, &fiveTables})
        EXPECT_FALSE(load(hive::encode(*bad)));

    std::string badSignature = bytes;
    // Index 4 is the last of the five signature bytes, written as "BCFG\0" in the deep-namespace
    // test.
    badSignature[4] = 'x';
    EXPECT_FALSE(load(badSignature));
    // Every proper prefix of a valid file fails, from 0 bytes up to one byte short.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(load(bytes.substr(0, length))) << "cut at " << length;
    EXPECT_FALSE(ConfigHive::load("config/missing.bcfg"));
    // The good hive loaded above was a temporary and is already gone, and no failed load leaves a
    // live hive behind.
    EXPECT_EQ(ConfigHive::liveCount(), 0u);
}

TEST_F(ConfigHiveTest, DeepNamespacesLoadWithoutRecursion) {
    // 100000 nested namespaces "a", written by hand (the fixture writer
    // recurses), with an integer option in the innermost one.
    const int depth = 100000;
    tools::text::ByteWriter w;
    // The signature, two 16-bit header fields, then one integer table holding the single value 42.
    w.bytes(std::string("BCFG\0", 5));
    w.u16le(1);
    w.u16le(1);
    w.u16le(hive::TYPE_INTEGER);
    w.u16le(1);
    w.u32le(42);
    // depth + 1 namespaces in a chain. Each has name length 1, name "a" and a child count, which
    // is 1 except for the innermost, which has 0.
    for (int i = 0; i <= depth; ++i) {
        w.u16le(1);
        w.bytes("a");
        w.u16le(i < depth ? 1 : 0);
    }
    // The innermost namespace's option list: one option "x" of integer type at index 0. Then a
    // zero option count for each of the outer namespaces as the nesting closes.
    w.u16le(1);
    w.u16le(1);
    w.bytes("x");
    w.u16le(hive::TYPE_INTEGER);
    w.u16le(0);
    for (int i = 0; i < depth; ++i)
        w.u16le(0);
    auto config = load(w.out);
    ASSERT_TRUE(config);
    // "a.a.a.a" names a namespace, not an option, so it reads 0. The check that matters is that a
    // 100001-level file loaded at all.
    EXPECT_EQ(config->getInteger("a.a.a.a"), 0);
}

TEST_F(ConfigHiveTest, LiveHivesAreCounted) {
    auto first = compile("integer pib.x = 1\n");
    auto second = compile("integer pib.x = 2\n");
    // Both hives returned by compile are still held, so both are counted; reset drops the count to
    // 1 and leaves the other hive readable.
    EXPECT_EQ(ConfigHive::liveCount(), 2u);
    first.reset();
    EXPECT_EQ(ConfigHive::liveCount(), 1u);
    EXPECT_EQ(second->getInteger("pib.x"), 2);
    EXPECT_STREQ(ConfigHive::typeName(2), "integer");
    // Both 4 and -1 are outside the type range and give the same invalid name.
    EXPECT_STREQ(ConfigHive::typeName(4), "!!INVALID!!");
    EXPECT_STREQ(ConfigHive::typeName(-1), "!!INVALID!!");
}

} // namespace
