/*
 * Tests sprite animation, movement, sheet cutting, rewind state, the sprite registry, eased points
 * and state chaining, using one sheet and one animation set that the fixture loads. Each sprite
 * test builds a CountingSprite and gives it the shared AnimationSet with setAnimationSet before
 * picking an animation by name with setAnimation, since a name resolves only through that set. It
 * then drives the sprite tick by tick with stepAnimation or stepAnimationBackward and checks the
 * frame, the cell and the pixel position. Tiles are 32 pixels, so pixel positions map to tile
 * cells by dividing by 32.
 */
#include "SpriteFixture.h"

#include "qx/math/Random.h"

using namespace pibwren::sprites;
using namespace pibwren::sprites::testing;
using pibwren::progress::SavePoint;
using pibwren::progress::SavePointPtr;

namespace {

// A 4 x 2 sheet of 32-pixel cells and a set of animations over it.
const char* kSheet = "sheet 32 32 4 2\ncell 0\n  rect 0 0 32 32 #ff0000\n";
// "three" moves 8 pixels in x on each of three two-tick frames over cells 0 to 2. "loop" moves 4
// pixels in y on each of four one-tick frames over cells 4 to 7, and after its last frame goes
// back to frame 2. "faded" flips in x and gives its two frames, cells 1 and 2, the alphas 100 and
// 200.
const char* kSet = R"(anim
base "t/"
animation "three"
  texture "sheet.png"
  size 32 32
  frames 2 cells 0-2 move 8 0
animation "loop"
  texture "sheet.png"
  size 32 32
  loop 2
  frames 1 cells 4-7 move 0 4
animation "faded"
  texture "sheet.png"
  size 32 32
  flip x
  frame 3 cell 1 offset 2 -3 alpha 100
  frame 3 cell 2 alpha 200
)";

class SpriteBaseTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        start(64, 64);
        addArt("t/sheet.png", kSheet);
        // Sprites receive set.get(), so the fixture-owned set outlives every sprite in a test.
        set = makeSet(kSet);
    }
    std::unique_ptr<AnimationSet> set;
};

} // namespace

TEST_F(SpriteBaseTest, ForwardTicksStepFramesMoveAndLoop) {
    struct Case {
        const char* animation;
        bool doubleDuration;
        s32 ticks;
        s32 frameIndex, x, y, sheetFrame;
        qx::math::Point2 cell; // from (32, 32)
    };
    // Movement comes on a frame's first tick, and the index moves on once that frame's ticks are
    // spent. For "three" from x 32, tick 1 gives x 40 on frame 0 and tick 2 moves to index 1. Tick
    // 5 reaches x 56 on cell 2, and tick 6 leaves the index at 3, one past the end. Doubled
    // durations make each frame 4 ticks, so 6 ticks stop on frame 1 at x 48.
    const Case cases[] = {
        {"three", false, 1, 0, 40, 32, 0, {1, 1}},
        {"three", false, 2, 1, 40, 32, 0, {1, 1}},
        {"three", false, 5, 2, 56, 32, 2, {1, 1}},
        {"three", false, 6, 3, 56, 32, 2, {1, 1}},
        {"three", true, 6, 1, 48, 32, 1, {1, 1}},
        {"three", true, 12, 3, 56, 32, 2, {1, 1}},
        // Looping from the last frame back to the loop start, frame 2.
        {"loop", false, 4, 2, 32, 48, 7, {1, 1}},
        {"loop", false, 5, 3, 32, 52, 6, {1, 1}},
        {"loop", false, 8, 2, 32, 64, 7, {1, 2}},
    };
    // For "loop" from y 32, tick 4 ends frame 3 at y 48 and goes back to index 2 while cell 7
    // still shows. Tick 5 runs frame 2 (cell 6) to y 52, and tick 8 reaches y 64.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.animation << " " << c.ticks << (c.doubleDuration ? " doubled" : ""));
        CountingSprite sprite;
        sprite.setAnimationSet(set.get());
        sprite.x = 32;
        sprite.y = 32;
        // The third argument is the starting frame; false as the last argument starts at that
        // frame rather than at the animation's end.
        sprite.setAnimation(5, c.animation, 0, false);
        for (s32 t = 0; t < c.ticks; ++t)
            sprite.stepAnimation(false, c.doubleDuration);
        EXPECT_EQ(sprite.frameIndex, c.frameIndex);
        EXPECT_EQ(sprite.x, c.x);
        EXPECT_EQ(sprite.y, c.y);
        EXPECT_EQ(sprite.sheetFrame, c.sheetFrame);
        // Tiles divide pixels by 32: x 56 is column 1 and y 64 is row 2.
        EXPECT_EQ(sprite.getTilePosition().x, c.cell.x);
        EXPECT_EQ(sprite.getTilePosition().y, c.cell.y);
    }
    // A finished animation that does not loop stays finished.
    CountingSprite sprite;
    sprite.setAnimationSet(set.get());
    sprite.setAnimation(0, "three", 0, false);
    // Twenty ticks are far more than the six that three two-tick frames need, yet the index stays
    // at 3 instead of wrapping.
    for (s32 t = 0; t < 20; ++t)
        sprite.stepAnimation(true, false);
    EXPECT_EQ(sprite.frameIndex, 3);
}

TEST_F(SpriteBaseTest, BackwardTicksUndoMovementAndWrapLoopingAnimations) {
    CountingSprite sprite;
    sprite.setAnimationSet(set.get());
    // Starting on frame 1 from y 0, one backward tick takes back one frame's 4 pixels of y.
    sprite.setAnimation(0, "loop", 1, false);
    sprite.stepAnimationBackward(false, false);
    EXPECT_EQ(sprite.y, -4);
    EXPECT_EQ(sprite.frameIndex, 3); // from frame 1 to the last frame

    // With true as the last argument the animation starts on its last frame, index 2 showing cell
    // 2.
    sprite.setAnimation(0, "three", 0, true);
    EXPECT_EQ(sprite.frameIndex, 2);
    EXPECT_EQ(sprite.sheetFrame, 2);
    // "three" does not loop, so backward ticks stop at frame 0 instead of wrapping.
    for (s32 t = 0; t < 20; ++t)
        sprite.stepAnimationBackward(true, false);
    EXPECT_EQ(sprite.frameIndex, 0);
    EXPECT_EQ(sprite.x, -3 * 32);
}

TEST_F(SpriteBaseTest, CallerFramesReportTicksThenTheNextFrame) {
    // Each frame begins with its tick count, x and y movement and cell. Frame 0 lasts 2 ticks,
    // moves x by 1 and shows cell 5. Frame 1 lasts 1 tick, moves y by 1 and shows cell 6.
    const AnimationFrame frames[2] = {{2, 1, 0, 5, 0, 0, 50}, {1, 0, 1, 6, 0, 0, 50}};
    CountingSprite sprite;
    sprite.frameAlpha = 9;
    sprite.flipFlags = 3;
    // Stepping caller frames sets frameAlpha back to -1 and flipFlags to 0, whatever the sprite
    // held before.
    EXPECT_EQ(sprite.stepFrames(frames, 2, true, false, false), 1);
    EXPECT_EQ(sprite.frameAlpha, -1);
    EXPECT_EQ(sprite.flipFlags, 0);
    EXPECT_EQ(sprite.sheetFrame, 5);
    EXPECT_EQ(sprite.stepFrames(frames, 2, true, false, false), 1);
    // The first two calls spend frame 0's two ticks and return 1. This call runs frame 1, ends the
    // list, wraps to index 0 because looping is on, and returns 2.
    EXPECT_EQ(sprite.stepFrames(frames, 2, true, false, false), 2);
    EXPECT_EQ(sprite.frameIndex, 0);
    EXPECT_EQ(sprite.x, 1);
    EXPECT_EQ(sprite.y, 1);
    // Without looping the index stays past the end and is not ticked again.
    sprite.frameIndex = 1;
    // Frame 1 runs once more, adding 1 to y, and returns 2 with the index at 2. The next call
    // returns 2 again and leaves y alone.
    EXPECT_EQ(sprite.stepFrames(frames, 2, false, false, false), 2);
    EXPECT_EQ(sprite.stepFrames(frames, 2, false, false, false), 2);
    EXPECT_EQ(sprite.y, 2);
}

TEST_F(SpriteBaseTest, SelectingLoadsTheSheetOnceAndKeepsARunningAnimation) {
    CountingSprite sprite;
    sprite.setAnimationSet(set.get());
    // The texture path joins the set's base "t/" with the animation's "sheet.png", and the
    // animation's x flip becomes flip flag 1.
    sprite.setAnimation(7, "faded", 0, false);
    EXPECT_EQ(sprite.updates, 1);
    EXPECT_EQ(sprite.state, 7);
    EXPECT_EQ(sprite.texturePath, "t/sheet.png");
    EXPECT_EQ(sprite.flipFlags, 1);
    // The 4 x 2 sheet is cut into 8 cells.
    ASSERT_TRUE(sprite.ownSheet.texture);
    EXPECT_EQ(sprite.ownSheet.frameCount, 8);
    // getFrameCount gives the frame count of a named animation in the set, and 0 for a name the
    // set lacks.
    EXPECT_EQ(sprite.getFrameCount("loop"), 4);
    EXPECT_EQ(sprite.getFrameCount("none"), 0);
    sprite.stepAnimation(false, false);
    // Selecting the animation that is already running, with true, keeps its tick and frame instead
    // of restarting it.
    sprite.selectAnimation("faded", true);
    EXPECT_EQ(sprite.frameTick, 1);
    EXPECT_EQ(sprite.frameIndex, 0);
    // An unknown name leaves no animation; stepping does nothing then.
    sprite.setAnimation(1, "none", 0, false);
    EXPECT_FALSE(sprite.animation);
    sprite.stepAnimation(false, false);
    EXPECT_EQ(sprite.frameTick, 0);
    // An empty name drops the own sheet.
    sprite.setAnimation(2, "", 0, false);
    EXPECT_FALSE(sprite.ownSheet.texture);
    // This is one update for each of the three setAnimation calls; selectAnimation added none.
    EXPECT_EQ(sprite.updates, 3);
}

TEST_F(SpriteBaseTest, FrameAlphaCapsTheRenderAlpha) {
    const struct {
        s32 frame, renderAlpha, drawn;
    } cases[] = {{0, 255, 100}, {1, 128, 128}, {1, 255, 200}};
    for (const auto& c : cases) {
        CountingSprite sprite;
        sprite.setAnimationSet(set.get());
        sprite.setAnimation(0, "faded", c.frame, false);
        sprite.stepAnimation(false, false);
        sprite.render(c.renderAlpha);
        EXPECT_EQ(sprite.ownSheet.alpha, c.drawn) << c.frame << " at " << c.renderAlpha;
        // Frames 0 and 1 of "faded" show cells 1 and 2.
        EXPECT_EQ(sprite.ownSheet.currentFrame, c.frame + 1);
        EXPECT_EQ(sprite.ownSheet.flipFlags, 1);
    }
}

TEST_F(SpriteBaseTest, GridAndBounds) {
    const struct {
        s32 value, snapped;
    } snaps[] = {{47, 32}, {48, 64}, {0, 0}, {16, 32}, {15, 0}, {-47, -32}, {-40, -32}};
    for (const auto& s : snaps) {
        CountingSprite sprite;
        sprite.x = s.value;
        sprite.y = s.value;
        sprite.snapToGrid();
        EXPECT_EQ(sprite.x, s.snapped) << s.value;
        EXPECT_EQ(sprite.y, s.snapped) << s.value;
    }
    CountingSprite sprite;
    sprite.x = -5;
    sprite.y = 40;
    // Tile columns truncate toward zero, so x -5 is column 0, not -1.
    EXPECT_EQ(sprite.getTilePosition().x, 0);
    EXPECT_EQ(sprite.getTilePosition().y, 1);

    sprite.setAnimationSet(set.get());
    sprite.setAnimation(0, "three", 0, false);
    // The 32-pixel frame at (-5, 40) ends at x 27 and y 72, and both edges are inside.
    EXPECT_TRUE(sprite.containsPoint(27, 72));  // right and bottom edges count
    EXPECT_FALSE(sprite.containsPoint(28, 40));
    EXPECT_TRUE(sprite.hitTest({-5, 40}));
    // The world centre adds half the 32-pixel size and flips y: -5 + 16 = 11, and -(40 + 16) =
    // -56.
    const qx::math::Vector3 centre = sprite.getWorldPosition();
    EXPECT_EQ(centre.x, 11.0f);
    EXPECT_EQ(centre.y, -56.0f);
    // This takes back the whole movement of "three", three frames of 8: -5 - 24 = -29.
    sprite.undoAnimationMovement("three");
    EXPECT_EQ(sprite.x, -29);
}

TEST_F(SpriteBaseTest, SheetLayoutCutsWholeCells) {
    // A 100 x 50 texture that 33-pixel cells do not divide evenly.
    addArt("odd.png", "sheet 100 50 1 1\n");
    SpriteSheet sheet;
    // 100 / 33 gives 3 columns and 50 / 33 one row, so 3 frames, and each column is 33/100 of the
    // texture width in u.
    ASSERT_TRUE(sheet.load("odd.png", 33, 33));
    EXPECT_EQ(sheet.columns, 3);
    EXPECT_EQ(sheet.frameCount, 3);
    EXPECT_FLOAT_EQ(sheet.uStep, 0.33f);
    EXPECT_EQ(sheet.frameWidth, 32);
    EXPECT_EQ(sheet.currentFrame, 0);
    sheet.setFrame(2);
    EXPECT_FLOAT_EQ(sheet.uOffset, 0.66f);
    // Frame 3 is out of range for 3 frames, so the current frame stays at 2.
    sheet.setFrame(3);
    EXPECT_EQ(sheet.currentFrame, 2);
    sheet.setFlipFlags(1);
    EXPECT_FLOAT_EQ(sheet.quad->getTexCoord(1).x, 0.33f);
    EXPECT_FLOAT_EQ(sheet.quad->getTexCoord(3).x, 0.0f);

    // A copy gets its own quad but shares the texture and keeps the current frame.
    SpriteSheet copy(sheet);
    EXPECT_NE(copy.quad, sheet.quad);
    EXPECT_EQ(copy.texture, sheet.texture);
    EXPECT_EQ(copy.currentFrame, 2);

    // Below 1 means the whole texture; a missing file loads nothing.
    ASSERT_TRUE(sheet.load("odd.png", 0, -1));
    EXPECT_EQ(sheet.frameCount, 1);
    EXPECT_EQ(sheet.frameHeight, 50);
    EXPECT_FALSE(sheet.load("none.png", 8, 8));
    sheet.reset();
    EXPECT_FALSE(sheet.quad);
    EXPECT_EQ(sheet.frameCount, 0);
}

TEST_F(SpriteBaseTest, RewindBlockRoundTripsAndRefusesDamagedNames) {
    CountingSprite source;
    source.setAnimationSet(set.get());
    source.x = 96;
    source.y = 64;
    source.direction = 2;
    source.setAnimation(4, "loop", 1, false);
    source.stepAnimation(false, false);
    source.visible = false;
    auto point = std::make_shared<SavePoint>(SavePoint::MODE_WRITE);
    source.saveState(point);

    // begin switches the same save point from writing to reading, so loadState reads what
    // saveState wrote.
    point->begin(SavePoint::MODE_READ);
    CountingSprite target;
    target.setAnimationSet(set.get());
    ASSERT_TRUE(target.loadState(point));
    EXPECT_EQ(target.getPixelPosition().x, 96);
    EXPECT_EQ(target.y, source.y);
    EXPECT_EQ(target.state, 4);
    EXPECT_EQ(target.direction, 2);
    EXPECT_EQ(target.animationName, "loop");
    EXPECT_EQ(target.animation, set->find("loop"));
    EXPECT_EQ(target.texturePath, "t/sheet.png");
    EXPECT_TRUE(target.ownSheet.texture);
    EXPECT_EQ(target.frameIndex, source.frameIndex);
    EXPECT_EQ(target.frameTick, source.frameTick);
    EXPECT_EQ(target.frameDuration, source.frameDuration);
    EXPECT_EQ(target.sheetFrame, source.sheetFrame);
    EXPECT_FALSE(target.visible);

    // Each damaged block holds six zero 32-bit values, then a seventh that loadState reads as the
    // saved name's length. The lengths -1, one past MAX_SAVED_NAME and 65535 each make loadState
    // fail.
    for (s32 length : {-1, Sprite::MAX_SAVED_NAME + 1, 65535}) {
        auto damaged = std::make_shared<SavePoint>(SavePoint::MODE_WRITE);
        for (s32 value : {0, 0, 0, 0, 0, 0, length})
            damaged->write(&value, 4);
        damaged->begin(SavePoint::MODE_READ);
        EXPECT_FALSE(target.loadState(damaged)) << length;
    }
}

TEST_F(SpriteBaseTest, RegistryListsLiveSpritesInCreationOrder) {
    struct Loader : CountingSprite {
        explicit Loader(std::vector<int>& log, int id) : log(log), id(id) {}
        void loadAnimations() override { log.push_back(id); }
        void createParticles() override { log.push_back(-id); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    // This sprite is made before the registry exists, so it is never listed and id 9 never appears
    // in the log.
    Loader before(log, 9);
    SpriteRegistry::create();
    auto a = std::make_unique<Loader>(log, 1);
    Loader b(log, 2);
    auto c = std::make_unique<Loader>(log, 3);
    // Sprite 1 is destroyed before the reloads, so it is not called.
    a.reset();
    SpriteRegistry::reloadAnimations();
    SpriteRegistry::reloadParticles();
    // The reloads call every listed sprite in creation order, all animations before any particles.
    EXPECT_EQ(log, (std::vector<int>{2, 3, -2, -3}));
    EXPECT_EQ(SpriteRegistry::getInstance()->getSprites().size(), 2u);

    // A copy takes every field but stays out of the copied sprite's place.
    b.setAnimationSet(set.get());
    b.setAnimation(3, "faded", 0, false);
    b.stepAnimation(false, false);
    c->x = 5;
    // copyTo overwrites c's fields with b's, so c's x of 5 becomes b's, yet c keeps its own
    // registry entry.
    b.copyTo(*c);
    EXPECT_EQ(c->x, b.x);
    EXPECT_EQ(c->animationName, "faded");
    EXPECT_EQ(c->ownSheet.texture, b.ownSheet.texture);
    EXPECT_NE(c->ownSheet.quad, b.ownSheet.quad);
    EXPECT_EQ(SpriteRegistry::getInstance()->getSprites().size(), 2u);
}

TEST_F(SpriteBaseTest, RandomStartTicksNeedFrames) {
    // Two generators from the same seed show whether stepRandomTicks drew a number.
    qx::math::Random random(7), reference(7);
    CountingSprite sprite;
    sprite.stepRandomTicks(random);
    EXPECT_EQ(random.getState(), reference.getState());

    sprite.setAnimationSet(set.get());
    sprite.setAnimation(0, "loop", 0, false);
    // This is the same draw that stepRandomTicks makes, and each tick it runs adds 4 to y through
    // the one-tick frames of "loop".
    const u32 ticks = qx::math::Random(7).getNext(4);
    sprite.stepRandomTicks(random);
    EXPECT_EQ(sprite.y, ticks == 0 ? 0 : s32(ticks) * 4);
    EXPECT_NE(random.getState(), reference.getState());
}

TEST(EasedPointTest, JumpsWithinOnePixelElseMovesByTheFactor) {
    EasedPoint p;
    EXPECT_EQ(p.factor, 0.5f);
    p.set(10, 10);
    p.setTarget(20, 10.5f);
    // x is 10 from its target, so it moves half the gap to 15; y is within one pixel of its target
    // and jumps there.
    p.update();
    EXPECT_EQ(p.x, 15.0f);
    EXPECT_EQ(p.y, 10.5f);
    p.update();
    p.update();
    // The gaps of 5 and 2.5 are halved, giving 17.5 and then 18.75.
    EXPECT_EQ(p.x, 18.75f);
    p.update();
    p.update();
    p.update();
    // A gap of 1.25 moves x to 19.375; the remaining 0.625 is within a pixel, so x jumps to 20.
    EXPECT_EQ(p.x, 20.0f);
    p.moveTarget(-4, 0);
    p.setTargetY(0);
    p.factor = 0.25f;
    p.update();
    // The target x is now 16, and a quarter of the 4-pixel gap gives 19; y moves a quarter of its
    // 10.5 gap toward 0.
    EXPECT_EQ(p.x, 19.0f);
    EXPECT_EQ(p.y, 10.5f - 10.5f * 0.25f);
}

namespace {

// A state machine whose every state changes state at once.
struct RestlessSprite : Sprite {
    // Each update moves to the next state, so every state change is followed by another at once.
    bool update() override {
        setAnimation(state + 1, "", 0, false);
        return false;
    }
};

} // namespace

TEST(SpriteStateChain, StateChangesFollowedAtOnceAreBounded) {
    RestlessSprite sprite;
    sprite.setAnimation(0, "", 0, false);
    EXPECT_EQ(sprite.state, Sprite::MAX_STATE_CHAIN) << "the last change waits for the next update";
    sprite.update();
    // With N as MAX_STATE_CHAIN, the first chain stops at state N. The explicit update sets N + 1,
    // and N more chained changes bring the state to 2N + 1.
    EXPECT_EQ(sprite.state, 2 * Sprite::MAX_STATE_CHAIN + 1);
}
