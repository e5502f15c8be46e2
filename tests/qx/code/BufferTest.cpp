/*
 * Tests Buffer allocation and the tracked allocation functions, and checks that each allocation
 * and release is reported through hooks set with setAllocationHooks. The fixture clears the global
 * g_seen record and installs hooks that append each allocation's category and line and count
 * releases. TearDown clears the hooks so later tests are not recorded.
 */
#include "qx/code/Buffer.h"
#include "qx/code/Memory.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace qx::code;

namespace {

// What the hooks recorded during one test; it is reset in SetUp.
struct Seen {
    std::vector<s32> categories;
    std::vector<s32> lines;
    int releases = 0;
};
// Global because the hook lambdas capture nothing and must reach it directly.
Seen g_seen;

class AllocationHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = {};
        AllocationHooks hooks;
        hooks.onAllocate = [](std::size_t, s32 category, s32, s32 line) {
            g_seen.categories.push_back(category);
            g_seen.lines.push_back(line);
        };
        hooks.onRelease = [](void*, s32) { ++g_seen.releases; };
        setAllocationHooks(hooks);
    }
    void TearDown() override { setAllocationHooks({}); }
};

} // namespace

// Buffer(size, category, line) owns its storage. Writing all 64 bytes checks that the whole size
// is usable.
TEST(Buffer, AllocatesRequestedSize) {
    Buffer b(64, 1, 2);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.size, 64);
    EXPECT_TRUE(b.ownsData);
    std::memset(b.data, 0xAB, 64);

    // Zero and negative sizes give null data and size 0 rather than failing.
    for (s32 size : {0, -1, -100000}) {
        Buffer empty(size);
        EXPECT_EQ(empty.data, nullptr) << size;
        EXPECT_EQ(empty.size, 0) << size;
    }
}

TEST_F(AllocationHooksTest, BufferReportsThroughTrackedAllocation) {
    {
        Buffer b(16, 3, 42);
        ASSERT_EQ(g_seen.categories.size(), 1u);
        EXPECT_EQ(g_seen.categories[0], 3);
        EXPECT_EQ(g_seen.lines[0], 42);
    }
    // The Buffer's destructor at the end of the scope reports exactly one release.
    EXPECT_EQ(g_seen.releases, 1);
}

TEST_F(AllocationHooksTest, TrackedFunctionsBehaveLikeTheCLibrary) {
    auto* zeroed = static_cast<u8*>(trackedCalloc(4, 8, 4, 0, 1));
    ASSERT_NE(zeroed, nullptr);
    // 4 items of 8 bytes give the 32 zeroed bytes checked here.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(zeroed[i], 0);

    void* grown = trackedRealloc(nullptr, 10, 4, 0, 2); // null block allocates
    ASSERT_NE(grown, nullptr);
    grown = trackedRealloc(grown, 100, 4, 0, 3);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(trackedRealloc(grown, 0, 4, 0, 4), nullptr); // size 0 frees
    trackedFree(zeroed, 0);

    // Three allocations are reported: the calloc, the null-block realloc and the growing realloc.
    // The growing realloc does not count as a release, so the two releases are the size-0 realloc
    // and trackedFree.
    EXPECT_EQ(g_seen.categories, (std::vector<s32>{4, 4, 4}));
    EXPECT_EQ(g_seen.releases, 2);
}
