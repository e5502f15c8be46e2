// The item bar's icons: their animations by availability, moving in and out,
// selection frames, counts and badges, hit boxes and what a frame draws.
#include "SpriteFixture.h"

#include "pibwren/sprites/ItemSprite.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Viewport.h"
#include "tools/formats/HiveFormat.h"

using namespace pibwren::sprites;
using namespace pibwren::sprites::testing;

namespace {

// Art for the item icon, the selection frame and the count badge's plate, in the sheet text that
// addArt is given. The selection frame's 56 by 56 matches the config in SetUp.
const char* kIcon = "sheet 40 40 5 1\ncell 0\n  rect 0 0 40 40 #ff0000\n";
const char* kFrame = "sheet 56 56 3 1\ncell 0\n  rect 0 0 56 56 #00ff00\n";
const char* kPlate = "sheet 36 24 1 1\ncell 0\n  rect 0 0 36 24 #0000ff\n";

// Moving in takes 3 frames of 2 ticks and 30 pixels up; using 2 frames of 2 ticks.
std::string iconSet() {
    // Every animation draws from the same 40 by 40 icon texture under "hud/items/".
    std::string text = "anim\nbase \"hud/items/\"\n";
    auto add = [&](const std::string& name, const std::string& body) {
        text += "animation \"" + name + "\"\n  texture \"icon.png\"\n  size 40 40\n" + body;
    };
    // The hidden and idle animations are one 10-tick frame that does not loop.
    for (const char* name : {"item_hidden", "item_idle", "item_unavailable_idle", "item_locked_idle"})
        add(name, "  loop 0\n  frame 10 cell 0\n");
    // Active and not-usable each run two frames of 2 ticks, four updates in all, after which the
    // item goes back to idle.
    add("item_active", "  frames 2 cells 1-2\n");
    add("item_notusable", "  frames 2 cells 2-3\n");
    // Six numbered variants of each move-in, so the number given to ItemSprite::create can pick
    // one. Three cells, each moving 10 pixels up, make the 30-pixel rise.
    for (const char* kind : {"item_movein", "item_unavailable_movein", "item_locked_movein"})
        for (int v = 1; v <= 6; ++v)
            add(kind + std::to_string(v), "  frames 2 cells 0-2 move 0 -10\n");
    return text;
}

class ItemSpriteTest : public SpriteTest {
protected:
    // The config gives the selection frame's file and 56 by 56 size and the count's offset.
    // releaseConfigHive drops any hive already read, so the next lookup reads this file.
    void SetUp() override {
        SpriteTest::SetUp();
        start(880, 660);
        pibwren::utils::initPaths();
        tools::hive::Hive hive;
        std::string error;
        ASSERT_TRUE(tools::hive::parseText("string pib.menu.images.item_selection_state.filename = \"sel.png\"\n"
                                           "integer pib.menu.images.item_selection_state.width = 56\n"
                                           "integer pib.menu.images.item_selection_state.height = 56\n"
                                           "integer pib.menu.items.counter_offset.x = 14\n"
                                           "integer pib.menu.items.counter_offset.y = 14\n",
                                           hive, error))
            << error;
        files->addFile("config/config.bcfg", tools::hive::encode(hive));
        pibwren::utils::releaseConfigHive();
        addArt("hud/items/icon.png", kIcon);
        addArt("sel.png", kFrame);
        addArt("hud/items/text_bg.png", kPlate);
        tools::anim::AnimFile file;
        ASSERT_TRUE(tools::anim::parseText(iconSet(), file, error)) << error;
        // One encoded set is stored under three item names, so every item type these tests create
        // finds its animations.
        for (const char* name : {"bubble", "freezegun", "INVALID"})
            files->addFile(std::string("animdata/misc/items/") + name + ".anim", tools::anim::encode(file));
        // The cache is created only after the files exist, and it is destroyed first in TearDown.
        AnimationCache::create();
    }
    void TearDown() override {
        AnimationCache::destroy();
        pibwren::utils::releaseConfigHive();
        SpriteTest::TearDown();
    }
};

// ItemSprite::create takes the type, the count, then 4, which picks the "movein4" animations, then
// the availability.
TEST_F(ItemSpriteTest, AnimationsFollowAvailabilityAndTheMoveInVariant) {
    const struct {
        s32 availability;
        const char* moveIn;
        const char* idle;
    } cases[] = {{ItemSprite::AVAILABLE, "item_movein4", "item_idle"},
                 {ItemSprite::UNAVAILABLE, "item_unavailable_movein4", "item_unavailable_idle"},
                 {ItemSprite::LOCKED, "item_locked_movein4", "item_locked_idle"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.availability);
        std::unique_ptr<ItemSprite> item(ItemSprite::create(ITEM_BUBBLE, 2, 4, c.availability));
        EXPECT_EQ(item->state, ItemSprite::HIDDEN);
        EXPECT_EQ(item->animationName, "item_hidden");
        item->moveIn();
        EXPECT_EQ(item->animationName, c.moveIn);
        // Worked: it starts 30 below its place, and the first frame has already risen 10, giving
        // 30 - 10 = 20.
        EXPECT_EQ(item->y, 30 - 10) << "starts below its place; the first frame already moved";
        // Three frames of 2 ticks need at most 6 updates. The loop stops once the move ends.
        for (int i = 0; i < 6 && item->state == ItemSprite::MOVE_IN; ++i)
            item->update();
        EXPECT_EQ(item->state, ItemSprite::IDLE);
        EXPECT_EQ(item->animationName, c.idle);
        EXPECT_EQ(item->y, 0) << "ends in its place in the bar";

        item->moveOut();
        EXPECT_EQ(item->animationName, c.moveIn);
        // Frame 2 is the last of cells 0 to 2.
        EXPECT_EQ(item->frameIndex, 2) << "runs backwards from the end";
        // Ten updates are more than the move takes. The item ends 30 pixels down and stays in
        // MOVE_OUT instead of turning hidden on its own.
        for (int i = 0; i < 10; ++i)
            item->update();
        EXPECT_EQ(item->y, 30);
        EXPECT_EQ(item->state, ItemSprite::MOVE_OUT);
    }
    std::unique_ptr<ItemSprite> gun(ItemSprite::create(ITEM_EGGZOOKA, 1, 1, 0));
    EXPECT_NE(gun->animationSet, nullptr) << "the freeze guns share one set";
    // An unknown type, 42, still gets a set.
    std::unique_ptr<ItemSprite> odd(ItemSprite::create(42, 1, 1, 0));
    EXPECT_NE(odd->animationSet, nullptr);
}

// Using one of 2 drops the count and the badge to 1. The four ticks of the active animation then
// hand back to idle.
TEST_F(ItemSpriteTest, FeedbackPlaysOnlyForAvailableItemsAndCountsDown) {
    std::unique_ptr<ItemSprite> item(ItemSprite::create(ITEM_BUBBLE, 2, 1, ItemSprite::AVAILABLE));
    item->setItemState(ItemSprite::IDLE);
    item->showUsed();
    EXPECT_EQ(item->state, ItemSprite::ACTIVE);
    EXPECT_EQ(item->count, 1);
    EXPECT_EQ(item->countBadge.getNumber(), 1);
    for (int i = 0; i < 4; ++i)
        item->update();
    EXPECT_EQ(item->state, ItemSprite::IDLE);
    item->showNotUsable();
    EXPECT_EQ(item->state, ItemSprite::NOT_USABLE);
    item->update();
    // The tick is taken after one update, so a restart would show as a changed tick.
    const s32 tick = item->frameTick;
    item->showNotUsable(false);
    EXPECT_EQ(item->frameTick, tick) << "a running refusal is not restarted";

    item->moveIn(); // moving: the count still drops but the animation stays
    item->showUsed();
    EXPECT_EQ(item->state, ItemSprite::MOVE_IN);
    EXPECT_EQ(item->count, 0);
    item->decrementCount();
    EXPECT_EQ(item->count, 0) << "never below 0";

    // A count of 255 means unlimited: the badge shows 0, and using the item leaves the count
    // alone.
    std::unique_ptr<ItemSprite> unlimited(ItemSprite::create(ITEM_BUBBLE, 255, 1, ItemSprite::AVAILABLE));
    EXPECT_EQ(unlimited->countBadge.getNumber(), 0);
    unlimited->showUsed();
    unlimited->decrementCount();
    EXPECT_EQ(unlimited->count, 255);

    // A locked item ignores both kinds of feedback; neither its state nor its count changes.
    std::unique_ptr<ItemSprite> locked(ItemSprite::create(ITEM_BUBBLE, 3, 1, ItemSprite::LOCKED));
    locked->setItemState(ItemSprite::IDLE);
    locked->showUsed();
    locked->showNotUsable();
    EXPECT_EQ(locked->state, ItemSprite::IDLE);
    EXPECT_EQ(locked->count, 3);
}

// Frame 3 means no selection frame. Otherwise pressed (2) wins over hovered (1), and hovered over
// selected (0). A press counts only on a selected item, so the last case shows the hovered frame.
// The sheet's frame is checked only when one is shown.
TEST_F(ItemSpriteTest, SelectionFrameFollowsTheFlags) {
    const struct {
        bool selected, hovered, pressed;
        s32 frame;
    } cases[] = {{false, false, false, 3}, {true, false, false, 0}, {false, true, false, 1},
                 {true, true, false, 1},   {true, false, true, 2},  {true, true, true, 2},
                 {false, true, true, 1}};
    std::unique_ptr<ItemSprite> item(ItemSprite::create(ITEM_BUBBLE, 2, 1, ItemSprite::AVAILABLE));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selected << c.hovered << c.pressed);
        item->selected = c.selected;
        item->hovered = c.hovered;
        item->setPressed(c.pressed);
        EXPECT_EQ(item->selectionFrame, c.frame);
        if (c.frame != 3) {
            EXPECT_EQ(item->selectionSheet.currentFrame, c.frame);
        }
    }
    // Deselecting also releases the press.
    item->setSelected(false);
    EXPECT_FALSE(item->pressed);
}

// The bounds are the 40 by 40 icon at the bar position. The hit box is wider: from the cases, x
// 390 to 450 and y 575 to 624 are inside, both ends included.
TEST_F(ItemSpriteTest, HitBoxIsTheFrameGrownAndFollowsTheBar) {
    std::unique_ptr<ItemSprite> item(ItemSprite::create(ITEM_BUBBLE, 2, 1, ItemSprite::AVAILABLE));
    item->setItemState(ItemSprite::IDLE);
    item->barX = 400;
    item->barY = 580;
    EXPECT_EQ(item->getBounds(), qx::math::PointRect(400, 580, 40, 40));
    const struct {
        s32 x, y;
        bool inside;
    } cases[] = {{390, 575, true},  {389, 600, false}, {450, 624, true}, {451, 600, false},
                 {420, 574, false}, {420, 625, false}};
    for (const auto& c : cases)
        EXPECT_EQ(item->containsPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
}

// An available item with count 3 draws all four when selected and three when not. Unlimited (255)
// loses the badge's plate and text. Locked and unavailable items draw only the icon, even when
// selected. A hidden item draws nothing.
TEST_F(ItemSpriteTest, LockedAndUnlimitedItemsDrawNoBadgeAndOnlyAvailableOnesAFrame) {
    // Draws: the selection frame, the icon, the badge's plate and text.
    const struct {
        s32 availability, count;
        bool selected;
        size_t draws;
    } cases[] = {{ItemSprite::AVAILABLE, 3, true, 4},   {ItemSprite::AVAILABLE, 3, false, 3},
                 {ItemSprite::AVAILABLE, 255, true, 2}, {ItemSprite::LOCKED, 3, true, 1},
                 {ItemSprite::UNAVAILABLE, 0, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.availability << " " << c.count);
        std::unique_ptr<ItemSprite> item(ItemSprite::create(ITEM_BUBBLE, c.count, 1, c.availability));
        item->setSelected(c.selected);
        // Clears the recorded draws, renders one full frame over the whole 880 by 660 viewport at
        // alpha 255, and counts what was drawn.
        auto drawn = [&] {
            null().clearDraws();
            qx::engine::renderer::Renderer* renderer = qx::engine::renderer::Renderer::getInstance();
            renderer->beginFrame();
            qx::engine::renderer::Viewport viewport(0, 0, 880, 660);
            renderer->beginViewport(viewport, true);
            item->render(255);
            renderer->endViewport(viewport);
            renderer->endFrame();
            return null().draws().size();
        };
        EXPECT_EQ(drawn(), 0u) << "hidden";
        item->setItemState(ItemSprite::IDLE);
        EXPECT_EQ(drawn(), c.draws);
    }
}

} // namespace
