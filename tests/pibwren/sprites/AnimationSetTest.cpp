/*
 * Checks that AnimationSet::parse reads back what the anim tool encodes, refuses damaged binaries
 * without changing a set it already holds, and fills short files with zeros, then checks the
 * AnimationCache. Good input comes from sample(), which is text parsed and encoded by the tool.
 * Bytes builds files field by field in big-endian order. parse takes a byte pointer and a length.
 * The cache keys each set by the exact path string it was asked for, and it keeps only successful
 * reads.
 */
#include <gtest/gtest.h>

#include "pibwren/sprites/AnimationSet.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/anim/AnimFile.h"

using namespace pibwren::sprites;
namespace anim = tools::anim;

namespace {

// The text holds "walk" twice, a size of 0 0 and an explicit alpha of -1, so the reader's handling
// of duplicate names, zero sizes and alpha all get exercised.
anim::AnimFile sample() {
    anim::AnimFile file;
    std::string error;
    EXPECT_TRUE(anim::parseText(R"(anim
base "sprites/t/"
animation "walk"
  texture "walk.png"
  size 0 0
  loop 1
  flip y
  frame 4 cell 3 move 2 -1 offset 5 6 alpha 128
  frame 255 cell 4
animation "idle"
  texture "idle.png"
  size 32 48
  frame 1 cell 0 alpha -1
animation "walk"
  texture "other.png"
  size 16 16
)",
                                file, error))
        << error;
    return file;
}

bool load(AnimationSet& set, const std::string& bytes) {
    return set.parse(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
}

// Big-endian fields of a hand-made file.
struct Bytes {
    std::string out;
    // Appends the low n bytes of v, most significant first: be(0x0102, 2) adds 0x01 then 0x02, and
    // be(loop, 1) writes a bool as one byte.
    Bytes& be(u32 v, int n) {
        for (int i = n - 1; i >= 0; --i)
            out.push_back(char(v >> (8 * i)));
        return *this;
    }
    // A string is a two-byte length followed by its characters, with no terminator.
    Bytes& str(const std::string& s) {
        be(u32(s.size()), 2);
        out += s;
        return *this;
    }
    // Name, texture, sizes, loop flag and start, flips, frame count.
    Bytes& header(const std::string& name, bool loop, s32 loopStart, s32 frames) {
        // For a one-letter name this is 25 bytes: 3 for the name, 7 for "t.png", 4 for the 32 by
        // 32 size, 1 loop flag, 4 loop start, 2 flip bytes and 4 for the frame count.
        str(name).str("t.png").be(32, 2).be(32, 2).be(loop, 1).be(u32(loopStart), 4).be(0, 1).be(0, 1);
        return be(u32(frames), 4);
    }
    // Each frame takes 13 bytes: the duration, two zeroed four-byte fields, the cell and a fixed
    // two-byte tail.
    Bytes& frame(u8 duration, s16 cell) { return be(duration, 1).be(0, 4).be(0, 4).be(u16(cell), 2).be(0xFFFF, 2); }
};

} // namespace

TEST(AnimationSetTest, AnimtoolFilesLoadBackEqual) {
    AnimationSet set;
    ASSERT_TRUE(load(set, anim::encode(sample())));
    ASSERT_EQ(set.getAnimations().size(), 2u);
    const SpriteAnimation* walk = set.find("walk");
    ASSERT_TRUE(walk);
    // The first of a name wins; a stored size of 0 means 64.
    EXPECT_EQ(walk->texturePath, "sprites/t/walk.png");
    EXPECT_EQ(walk->frameWidth, 64);
    EXPECT_EQ(walk->frameHeight, 64);
    EXPECT_TRUE(walk->loop);
    EXPECT_EQ(walk->loopStart, 1);
    EXPECT_FALSE(walk->flipX);
    EXPECT_TRUE(walk->flipY);
    ASSERT_EQ(walk->frames.size(), 2u);
    // From "frame 4 cell 3 move 2 -1 offset 5 6 alpha 128" the fields run duration, move x and y,
    // cell, offset x and y, alpha. The frame that gives no alpha reads -1.
    EXPECT_EQ(walk->frames[0], (AnimationFrame{4, 2, -1, 3, 5, 6, 128}));
    EXPECT_EQ(walk->frames[1], (AnimationFrame{255, 0, 0, 4, 0, 0, -1}));
    const SpriteAnimation* idle = set.find("idle");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->frameWidth, 32);
    EXPECT_EQ(idle->frameHeight, 48);
    EXPECT_EQ(idle->frames[0].alpha, -1);
    // Names are compared with case.
    EXPECT_FALSE(set.find("Walk"));
}

// Every case starts with an empty base path and an animation count. The "negative" counts set the
// top bit of a four-byte field. A good set is loaded first, so each refusal can be seen to keep
// its "idle" animation.
TEST(AnimationSetTest, DamagedFilesAreRefusedAndLeaveTheSetAsItWas) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no animations", Bytes().str("").be(0, 4).out},
        {"negative animation count", Bytes().str("").be(0x80000000u, 4).out},
        {"more animations than bytes", Bytes().str("").be(1000, 4).header("a", false, 0, 0).out},
        {"negative frame count", Bytes().str("").be(1, 4).header("a", false, 0, -1).out},
        {"huge frame count", Bytes().str("").be(1, 4).header("a", false, 0, 0x7FFFFFFF).frame(1, 0).out},
        {"frames beyond the bytes", Bytes().str("").be(1, 4).header("a", false, 0, 3).frame(1, 0).frame(1, 1).out},
        {"negative loop start", Bytes().str("").be(1, 4).header("a", true, -1, 1).frame(1, 0).out},
        {"loop start past the frames", Bytes().str("").be(1, 4).header("a", true, 2, 2).frame(1, 0).frame(1, 1).out},
    };
    AnimationSet set;
    ASSERT_TRUE(load(set, anim::encode(sample())));
    for (const auto& c : cases) {
        EXPECT_FALSE(load(set, c.bytes)) << c.what;
        EXPECT_TRUE(set.find("idle")) << c.what;
    }
    // What the Part's own reading accepts still loads: a loop start on the last
    // frame, a loop start past the end of an animation that does not loop.
    EXPECT_TRUE(load(set, Bytes().str("").be(2, 4).header("a", true, 1, 2).frame(1, 0).frame(1, 1)
                              .header("b", false, 9, 0).out));
    EXPECT_EQ(set.find("a")->loopStart, 1);
}

TEST(AnimationSetTest, ShortFilesLoadWithZeros) {
    // The last animation is cut off at its loop flag.
    const std::string whole = Bytes().str("p/").be(2, 4).header("a", false, 0, 1).frame(7, 2)
                                  .header("b", true, 0, 0).out;
    AnimationSet set;
    // The 11 bytes cut are b's loop flag (1), loop start (4), two flips (2) and frame count (4).
    // They read as zeros, so b does not loop and has no frames.
    ASSERT_TRUE(load(set, whole.substr(0, whole.size() - 11)));
    ASSERT_TRUE(set.find("a"));
    EXPECT_EQ(set.find("a")->frames.at(0).duration, 7);
    const SpriteAnimation* b = set.find("b");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->loop);
    EXPECT_TRUE(b->frames.empty());
}

TEST(AnimationSetTest, TheCacheSharesSetsByExactNameUntilCleared) {
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    ASSERT_TRUE(files);
    files->addFile("animdata/a.anim", anim::encode(sample()));
    // A second create is tolerated, and getInstance returns one cache.
    AnimationCache::create();
    AnimationCache::create();
    AnimationCache* cache = AnimationCache::getInstance();
    ASSERT_TRUE(cache);

    AnimationSet* first = cache->getAnimationSet("animdata/a.anim");
    ASSERT_TRUE(first);
    // Overwriting the file does not touch a set already cached under that exact path.
    files->addFile("animdata/a.anim", std::string("broken"));
    EXPECT_EQ(cache->getAnimationSet("animdata/a.anim"), first);
    // Another spelling reads the file again (now broken): nothing is cached.
    EXPECT_FALSE(cache->getAnimationSet("animdata//a.anim"));
    EXPECT_FALSE(cache->getAnimationSet("animdata/missing.anim"));
    // Failed reads are not cached, so only the first path is held.
    EXPECT_EQ(cache->size(), 1u);

    cache->clear();
    EXPECT_EQ(cache->size(), 0u);
    // After clear the file is read again and is still the broken text, so nothing loads until the
    // good bytes are back.
    EXPECT_FALSE(cache->getAnimationSet("animdata/a.anim"));
    files->addFile("animdata/a.anim", anim::encode(sample()));
    EXPECT_TRUE(cache->getAnimationSet("animdata/a.anim"));
    AnimationCache::destroy();
    EXPECT_FALSE(AnimationCache::getInstance());
}
