// List files read from file system 0.
#include <gtest/gtest.h>

#include "qx/code/TextList.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

using namespace qx::code;

TEST(TextList, EntriesAreSplitAtLineEndsAndCommas) {
    auto mem = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    ASSERT_TRUE(mem);
    // Line ends, including CR LF, and commas both split entries. Empty lines and a trailing comma
    // add no entry, so the list is a, b, c.
    mem->addFile("list.txt", "a,b\r\n\r\nc,");
    // Spaces inside an entry are kept, as " x " shows.
    mem->addFile("spaces.txt", " x ,\n\ny\xe9");
    for (bool cached : {true, false}) {
        // When not cached the list keeps its file open while it exists (openFileCount 1); when
        // cached it holds no open file.
        TextList list("list.txt", cached);
        ASSERT_EQ(list.getCount(), 3) << cached;
        EXPECT_EQ(list.getEntry(0), "a");
        EXPECT_EQ(list.getEntry(2), "c");
        // Indexes out of range, high or negative, answer "".
        EXPECT_EQ(list.getEntry(3), "") << "out of range";
        EXPECT_EQ(list.getEntry(-1), "");
        EXPECT_EQ(list.find("b"), 1);
        EXPECT_EQ(list.find("d"), -1);
        EXPECT_EQ(list.findWide(u"c"), 2);
        // A wide string with a character outside one byte never matches.
        EXPECT_EQ(list.findWide(u"\u0100"), -1);
        EXPECT_EQ(mem->openFileCount(), cached ? 0 : 1);

        TextList spaces("spaces.txt", cached);
        EXPECT_EQ(spaces.getEntry(0), " x ");
        // The byte E9 widens to U+00E9, one code unit per byte.
        EXPECT_EQ(spaces.getEntryWide(1), u"y\u00e9");
        // The copy answers the same entries as the list it was copied from.
        TextList copy = spaces;
        EXPECT_EQ(copy.getEntry(1), "y\xe9");
    }
    EXPECT_EQ(TextList("missing.txt", true).getCount(), 0);
    // Once the lists in the loop are gone, no file stays open.
    EXPECT_EQ(mem->openFileCount(), 0);
}
