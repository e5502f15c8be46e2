// Path helpers; compaction and folder creation run through an in-memory file
// system whose separator is '\\'.
#include <gtest/gtest.h>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/fs/PathUtils.h"

using namespace qx::fs;

TEST(PathUtils, CompactPath) {
    // compactPath writes the separator of the file system registered under the identifier it is
    // given, so this backslash system must stay alive through every check below.
    auto mem = MemoryFileSystem::create(MemoryFileSystem::TEST_ID, '\\');
    ASSERT_TRUE(mem);
    // Each listed separator becomes a backslash, empty and "." pieces drop out and ".." removes
    // the piece before it; climbing above the start, as in "../x" or "a/../../x", gives an empty
    // result, the same as the empty input.
    const struct { const char* in; const char* out; } cases[] = {
        {"a/b/../c", "a\\c"},
        {"./x", "x"},
        {"a//b/./c/", "a\\b\\c\\"},
        {"../x", ""},
        {"a/../../x", ""},
        {"/a/b/../../c", "\\c"},
        {"\\..\\x", ""},
        {"//", "\\\\"},
        {"a/b/..", "a\\b\\.."},  // a trailing ".." without a separator stays
        {"a/.", "a\\."},
        {"x/./././y", "x\\y"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactPath(c.in, "\\/", MemoryFileSystem::TEST_ID), c.out) << c.in;
    // Only the listed separators are turned.
    EXPECT_EQ(compactPath("a/b\\c", "/", MemoryFileSystem::TEST_ID), "a\\b\\c");
    // With only the backslash listed, "a/b" stays one piece, so ".." removes all of it and only
    // "c" is left.
    EXPECT_EQ(compactPath("a/b\\..\\c", "\\", MemoryFileSystem::TEST_ID), "c");
}

TEST(PathUtils, CreateDirectoriesAsksEachLevelInOrderAndStopsAtTheFirstFailure) {
    auto mem = MemoryFileSystem::create(MemoryFileSystem::TEST_ID, '\\');
    EXPECT_TRUE(createDirectories("C:\\a\\b", MemoryFileSystem::TEST_ID));
    // Each level, ending with the separator and starting at the drive, is asked about twice before
    // the next level is tried.
    EXPECT_EQ(mem->dirQueries(), (std::vector<std::string>{"C:\\", "C:\\", "C:\\a\\", "C:\\a\\", "C:\\a\\b\\",
                                                           "C:\\a\\b\\"}));
    EXPECT_TRUE(mem->dirExists("C:\\a\\b"));

    auto other = MemoryFileSystem::create(MemoryFileSystem::TEST_ID + 1, '\\');
    // Refusing the middle level ends the walk there: the last query is that level and "z" is never
    // made; the '/' input is turned into backslashes before asking.
    other->refuseDir("x\\y\\");
    EXPECT_FALSE(createDirectories("x/y/z", MemoryFileSystem::TEST_ID + 1));
    EXPECT_EQ(other->dirQueries().back(), "x\\y\\");
    EXPECT_FALSE(other->dirExists("x\\y\\z"));
}

TEST(PathUtils, NamePieces) {
    // Only the last piece counts: the dot in "dir.old" gives no extension, and of "d.tar.gz" only
    // the part after the last dot is returned.
    EXPECT_EQ(getExtension("dir.old/file"), "");
    EXPECT_EQ(getExtension("music.ogg"), "ogg");
    EXPECT_EQ(getExtension("a\\b.c\\d.tar.gz"), "gz");
    EXPECT_EQ(getDirectory("a/b\\c.txt"), "a/b\\");
    EXPECT_EQ(getDirectory("c.txt"), "");
    // Trailing separators are dropped before the last piece is removed, so "a/b/c//" gives "a/b/";
    // a lone root stays itself.
    EXPECT_EQ(getParentDirectory("a/b/c//"), "a/b/");
    EXPECT_EQ(getParentDirectory("/"), "/");
    EXPECT_EQ(getFileName("a/.."), "");
    EXPECT_EQ(getFileName(".."), "..");
    EXPECT_EQ(getFileName("a/b.txt"), "b.txt");
    EXPECT_EQ(getLastPathComponent("a/b/"), "b");
    EXPECT_EQ(getFileNameWithoutExtension("a/b.tar.gz"), "b.tar");
    EXPECT_EQ(getFileNameWithoutExtension("noext"), "noext");
    EXPECT_EQ(insertDirectoryBeforeFileName("textures/logo.etx", "lang"), "textures/lang/logo.etx");
    EXPECT_EQ(insertDirectoryBeforeFileName("logo.etx", "lang"), "lang/logo.etx");
}

TEST(PathUtils, MatchWildcard) {
    const struct { const char* name; const char* pattern; bool match; } cases[] = {
        {"save1.sav", "*.sav", true}, {"abc", "a?", false},     {"", "**", true},
        {"ab", "a?", true},           {"save1.sav", "*.SAV", false}, {"a.b.sav", "*.sav", true},
        {"abc", "*", true},           {"", "", true},           {"a", "", false},
        {"mississippi", "m*iss*p?i", true}, {"abcd", "a*c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    // A null pattern acts as an empty one: it matches only the empty name.
    EXPECT_TRUE(matchWildcard("", static_cast<const char*>(nullptr)));
    EXPECT_FALSE(matchWildcard("a", static_cast<const char*>(nullptr)));
    // Many stars must not take exponential time.
    std::string stars(30, '*');
    stars.push_back('b');
    EXPECT_FALSE(matchWildcard(std::string(200, 'a'), stars));
}

TEST(PathUtils, MakeValidWindowsName) {
    // ':', '*', '?' and both slashes become '_', spaces at either end are cut, and a final dot
    // becomes '_'; in "x ." the dot is replaced, so the space before it is no longer last and
    // stays.
    const struct { const char* in; const char* out; } cases[] = {
        {"a:b*c?", "a_b_c_"}, {"name.", "name_"}, {"  ", ""},     {"x .", "x _"},
        {"", ""},             {"..", "._"},      {"a/b\\c", "a_b_c"}, {" Pibwren ", "Pibwren"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeValidWindowsName(c.in), c.out) << '"' << c.in << '"';
}
