// The item rules through the headless driver on small fixture levels: where
// each item can and cannot be used, the level's bytes after use, the marks
// shown where it cannot, the item bar's counts, and choosing items by
// next/previous, item keys and the pointer.
#include "LevelPlayFixture.h"

#include "pibwren/achievements/Achievements.h"
#include "pibwren/input/Rumble.h"

using namespace pibwren::game;
using namespace pibwren::game::testing;

namespace {

// Adds no members of its own; the tests reach the fixture's start, use, row and marks helpers
// unqualified, and the empty body gives them their own suite name.
class ItemRulesTest : public LevelPlayTest {};

using Marks = std::vector<std::pair<s32, s32>>;

// A mark sits at the pixel centre of a refused cell, 16 past its corner on both axes. For example,
// Pib at column 2 facing right is refused at columns 4 and 5 of row 4, which gives (144, 144) and
// (176, 144). Facing left the pair is columns hx-2 and hx-1, so from column 0 both marks lie
// outside the level, at -48 and -16.
TEST_F(ItemRulesTest, BridgesNeedTwoOpenCellsInsideTheLevel) {
    // Pib stands with his feet on row 4; the bridge goes into row 4.
    const struct {
        const char* name;
        // Twelve characters, one per column, with the same legend as the rest of the rows.
        const char* ground; // row 4 before
        // Pib's pixel x is hx * 32 + px, so the case with column 1 and a nudge of 20 sits at 52.
        // That is 1.625 cells, which rounds to column 2 and gives the same bridge as column 2 with
        // no nudge.
        s32 hx, px;         // Pib's cell column and pixel nudge
        // Pib's state number. The case names tell which way each one faces.
        s32 state;
        // An empty string means the row must stay as it was; the loop tests its first byte, not
        // its length.
        const char* after;  // row 4 after ("" unchanged)
        // The exact list and order of marks expected after the press, empty when the bridge is
        // built.
        Marks marks;
    } cases[] = {
        {"right over a two-cell gap", "####..######", 2, 0, 3, "############", {}},
        {"right: solid first cell, one-cell gap", "####.#######", 2, 0, 7, "", {{144, 144}, {176, 144}}},
        {"right: open first cell", "###..#######", 2, 0, 3, "############", {}},
        {"right: a nudge rounds to the nearest cell", "####..######", 1, 20, 3, "############", {}},
        {"right at the right edge", "##########..", 10, 0, 3, "", {{400, 144}, {432, 144}}},
        {"left over a two-cell gap", "####..######", 6, 0, 2, "############", {}},
        {"left: open first cell", "######..####", 7, 0, 6, "############", {}},
        {"left at column 1, solid first cell", "#.##########", 1, 0, 2, "", {{-16, 144}, {16, 144}}},
        {"left at column 0", "..##########", 0, 0, 2, "", {{-48, 144}, {-16, 144}}},
        {"left, turning", "####..######", 6, 0, 13, "############", {}},
        {"neither side: standing front", "####..######", 2, 0, 5, "", {{80, 144}, {112, 144}}},
    };
    // Each case starts a fresh level, so counts, bridges and marks from one case never carry into
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Six rows of twelve. Row 4 is the case's ground and row 5 a full floor, so only row 4 can
        // hold a gap.
        const std::vector<std::string> rows = {"............", "............", "............", "............", c.ground,
                                               "############"};
        // Puts Pib at row 2. His two rows are 2 and 3, so his feet rest on row 4, and he holds two
        // bridge builders.
        GameWorld& w = start(rows, c.hx, 2, "item bridgebuilder 2\n");
        // y 64 is row 2, matching where start put him.
        ItemSprite& item = use(pibwren::sprites::ITEM_BRIDGE_BUILDER, c.hx * 32 + c.px, 64, c.state);
        const bool built = *c.after != 0;
        EXPECT_EQ(row(4), built ? c.after : c.ground);
        // A built bridge leaves one piece sprite per cell, two in all; a refused one leaves none.
        EXPECT_EQ(w.bridges.sprites.size(), built ? 2u : 0u);
        // One use costs one item, so the count goes from 2 to 1. A refused use keeps 2.
        EXPECT_EQ(item.count, built ? 1 : 2);
        EXPECT_EQ(item.state, built ? ItemSprite::ACTIVE : ItemSprite::NOT_USABLE);
        // Compares the whole list, so a wrong cell, a wrong order or an extra mark all fail.
        EXPECT_EQ(marks(), c.marks);
    }
}

// Pib at column 0 facing right (state 3) bridges the gap at columns 2 and 3 of row 4, so two
// pieces are expected.
TEST_F(ItemRulesTest, BridgePiecesLayTheirTileIntoTheGroundLayer) {
    GameWorld& w = start({"......", "......", "......", "......", "##..##", "######"}, 0, 2, "item bridgebuilder 1\n");
    use(pibwren::sprites::ITEM_BRIDGE_BUILDER, 0, 64, 3);
    ASSERT_EQ(w.bridges.sprites.size(), 2u);
    // Ground layer 2 is the layer every tile check below reads or must leave alone.
    EXPECT_EQ(w.groundLayerIndex, 2);
    // Lays each piece's tile by hand at the piece's own pixel position, so the tile lands without
    // waiting for the piece's animation.
    for (const auto* piece : w.bridges.sprites)
        w.placeBridgeTile(piece->x, piece->y);
    EXPECT_EQ(w.level->getTileLayer(2)->get(2, 4), 1);
    EXPECT_EQ(w.level->getTileLayer(2)->get(3, 4), 1);
    // Layer 3 of the same cell stays 0, which shows the bridge writes into the ground layer alone.
    EXPECT_EQ(w.level->getTileLayer(3)->get(2, 4), 0) << "only the ground layer";
    // Column 6 of a six-wide level lies outside it, so the write returns 0 and changes nothing.
    EXPECT_EQ(w.setGroundTile(6 * 32, 0), 0) << "outside the level nothing is written";
}

// A mark sits at the centre of each of the block's four cells. For example, a refused left block
// at columns 2-3, rows 1-2 gives x 80 and 112 with y 48 and 80. In the nudged right case, x 140
// rounds down to column 4 and moves one cell on to 5, so the block is columns 7-8. The solid cell
// at (7, 2) then refuses it, with marks at 240 and 272.
TEST_F(ItemRulesTest, CratesNeedAFreeBlockBesidePibInsideTheLevel) {
    // Pib at cell (4, 1); facing left the block is columns 2-3, facing right 6-7, rows 1-2.
    const struct {
        const char* name;
        // Four rows of ten columns; the last is a full floor. Besides the base legend, the grids
        // use 'x' for an egg with a trap and 'e' for an egg.
        std::vector<std::string> rows;
        s32 hx, px, state;
        // Whether the press must queue Pib's crate-placing state and spend one crate.
        bool placed;
        // Listed in row-major order of the block's cells, empty when the crate is placed.
        Marks marks;
    } cases[] = {
        {"left, open", {"..........", "..........", "..........", "##########"}, 4, 0, 2, true, {}},
        {"left, ladder and egg-with-trap cells", {"..........", "..H.......", "...x......", "##########"}, 4, 0, 6, true, {}},
        {"left, solid cell", {"..........", "...#......", "..........", "##########"}, 4, 0, 2, false,
         {{80, 48}, {112, 48}, {80, 80}, {112, 80}}},
        {"left, hazard", {"..........", "..........", "..^.......", "##########"}, 4, 0, 2, false,
         {{80, 48}, {112, 48}, {80, 80}, {112, 80}}},
        {"left, an egg", {"..........", "..e.......", "..........", "##########"}, 4, 0, 2, false,
         {{80, 48}, {112, 48}, {80, 80}, {112, 80}}},
        {"left beyond the edge", {"..........", "..........", "..........", "##########"}, 1, 0, 2, false,
         {{-16, 48}, {16, 48}, {-16, 80}, {16, 80}}},
        {"right, open", {"..........", "..........", "..........", "##########"}, 4, 0, 3, true, {}},
        {"right, off the grid rounds down then one cell on", {"..........", "..........", ".......#..", "##########"},
         4, 12, 7, false, {{240, 48}, {272, 48}, {240, 80}, {272, 80}}},
        {"right beyond the edge", {"..........", "..........", "..........", "##########"}, 7, 0, 3, false,
         {{304, 48}, {336, 48}, {304, 80}, {336, 80}}},
        {"falling", {"..........", "..........", "..........", "##########"}, 4, 0, 8, false,
         {{144, 48}, {176, 48}, {144, 80}, {176, 80}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pib stands in rows 1 and 2 on the floor of row 3 and holds three crate creators.
        GameWorld& w = start(c.rows, c.hx, 1, "item cratecreator 3\n");
        // Keeps the level's rows from before the press, to show that the press itself writes no
        // crate cells.
        const std::vector<std::string> before = {row(0), row(1), row(2), row(3)};
        ItemSprite& item = use(pibwren::sprites::ITEM_CRATE_CREATOR, c.hx * 32 + c.px, 32, c.state);
        // A placed crate queues state 38 when Pib faces left (states 2 and 6) and 39 when he faces
        // right. A refused press queues nothing, which reads -1.
        EXPECT_EQ(w.hero->queuedState, c.placed ? (c.state == 2 || c.state == 6 ? 38 : 39) : -1);
        // A place is paid at the press, 3 to 2, even though the crate is not yet in the level.
        EXPECT_EQ(item.count, c.placed ? 2 : 3);
        EXPECT_EQ(marks(), c.marks);
        // The rows are unchanged: the crate is only built later, by buildCrate.
        EXPECT_EQ((std::vector<std::string>{row(0), row(1), row(2), row(3)}), before) << "the crate lands later";
    }
}

// Only one crate can be under way at a time: while the placeable crate is building, a press does
// nothing and also shows nothing.
TEST_F(ItemRulesTest, ACrateBeingBuiltBlocksTheNextWithoutFeedback) {
    GameWorld& w = start({"..........", "..........", "..........", "##########"}, 4, 1, "item cratecreator 3\n");
    // Builds straight into columns 2-3, rows 1-2, which bypasses the item and its checks.
    w.buildCrate(64, 32);
    // The level's achievement counter counts the crate at once.
    EXPECT_EQ(pibwren::achievements::getLevelCounters().cratesBuilt, 1);
    // Without animations the crate stands at once: it joined the level's crates.
    ASSERT_EQ(w.crates.sprites.size(), 1u);
    EXPECT_EQ(w.crates.sprites[0]->x, 64);
    // Once the crate has joined the level's crates, the placeable crate goes back to inactive and
    // can be used again.
    EXPECT_EQ(w.placeableCrate->state, pibwren::sprites::CrateSprite::STATE_INACTIVE);

    // Forces the building state by hand to stand for a crate still on its way.
    w.placeableCrate->state = pibwren::sprites::CrateSprite::STATE_BUILD;
    ItemSprite& item = use(pibwren::sprites::ITEM_CRATE_CREATOR, 6 * 32, 32, 3);
    EXPECT_EQ(w.hero->queuedState, -1);
    // Unlike a refused place, the item is not greyed out. It is simply ignored, so the count stays
    // 3 and no marks appear.
    EXPECT_NE(item.state, ItemSprite::NOT_USABLE);
    EXPECT_EQ(item.count, 3);
    EXPECT_TRUE(marks().empty());
}

// The row starts as "#^H.#t": solid, hazard, ladder, open, solid, dug trap. Each dig returns true,
// but only the solid cells become 't', while the earlier trap stays a trap. Filling then turns
// every 't' back to open and leaves the hazard and the ladder alone.
TEST_F(ItemRulesTest, GhostTrapsAreDugIntoSolidGroundAndOnlyTrapsFill) {
    // Dig, then fill, each cell of row 2; the bytes after each and the filled tile.
    GameWorld& w = start({"......", "......", "#^H.#t", "######"}, 0, 0, "", 2);
    // Points 5 and 7 pixels into each cell: the dig finds its cell by rounding the pixel position
    // down.
    for (s32 c = 0; c < 6; ++c)
        EXPECT_TRUE(w.digGhostTrap(c * 32 + 5, 2 * 32 + 7));
    EXPECT_EQ(row(2), "t^H.tt");
    // The dig marks the cells but starts no effect, because the fixture loads no effect file for
    // it.
    EXPECT_EQ(w.ghostTraps.size(), 0u) << "no effect file in this fixture";
    for (s32 c = 0; c < 6; ++c)
        w.fillGhostTrap(c * 32, 2 * 32);
    EXPECT_EQ(row(2), ".^H...");
    // A filled cell shows tile 96 on layers 2 and 3 and keeps 5 on layers 0 and 1, while the
    // untouched hazard cell beside it reads 5 on all four.
    for (s32 layer = 0; layer < 4; ++layer) {
        SCOPED_TRACE(layer);
        const u8 trapTile = layer >= 2 ? 96 : 5;
        EXPECT_EQ(w.level->getTileLayer(layer)->get(0, 2), trapTile);
        EXPECT_EQ(w.level->getTileLayer(layer)->get(1, 2), 5) << "the hazard keeps its tile";
    }
    // The cell right of the last column is not column 0 of the next row.
    w.setAttribute(0, 3 * 32, 9);
    w.fillGhostTrap(6 * 32, 2 * 32);
    // The mark is still there, so the out-of-range fill touched nothing.
    EXPECT_EQ(row(3), "t#####");
}

// Each case moves only Pib's pixel position. A placed trap costs one of two, and a refused one
// greys the item and shows marks.
TEST_F(ItemRulesTest, AGhostTrapGoesIntoTheBlockUnderPibsFeetWhenItLiesInside) {
    // Solid ground on rows 2 and 3: the block under Pib standing on row 0.
    const struct {
        const char* name;
        s32 x, y;
        bool placed;
    } cases[] = {
        {"standing in the level", 64, 0, true},
        {"his head above the level", 64, -32, true},
        {"half a cell above it", 64, -16, true},
        {"the block beside the right edge", 4 * 32, 0, true},
        {"the block past the right edge", 5 * 32, 0, false},
        {"the block below the level", 64, 64, false},
        {"wholly above the level", 64, -96, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A six-by-four level whose rows 2 and 3 are solid, in world 2, with two ghost traps.
        start({"......", "......", "######", "######"}, 2, 0, "item ghosttrap 2\n", 2);
        // State 3 is the standing state used for every case.
        ItemSprite& item = use(pibwren::sprites::ITEM_GHOST_TRAP, c.x, c.y, 3);
        EXPECT_EQ(item.count, c.placed ? 1 : 2);
        EXPECT_EQ(item.state, c.placed ? ItemSprite::ACTIVE : ItemSprite::NOT_USABLE);
        // Marks appear exactly when the trap is refused.
        EXPECT_EQ(marks().empty(), c.placed);
    }
}

// A looping rumble started in a level stops when the level is unloaded:
// the motors are told 0 once.
TEST_F(ItemRulesTest, LeavingTheLevelStopsItsRumble) {
    using pibwren::input::RumbleManager;
    // Adds the effect the freeze gun's shot plays: a looping heavy-motor rumble at intensity 1 for
    // 1000 ms.
    files->addFile(std::string("fx/rumble/") + RumbleManager::EFFECT_FILES[GameWorld::RUMBLE_FIRE_FREEZE_GUN],
                   "<rumbleeffect loop=\"true\"><motor_heavy><duration>1000</duration><intensity_begin>1"
                   "</intensity_begin><intensity_end>1</intensity_end></motor_heavy></rumbleeffect>");
    // Another test may already have created the manager. The test then reuses it and, at the end,
    // reloads it in place of destroying it.
    const bool ownManager = !RumbleManager::getInstance();
    RumbleManager::create();
    RumbleManager& rumble = *RumbleManager::getInstance();
    // Reads the effect file added above into the manager.
    rumble.reloadEffects();
    rumble.enabled = true;
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1, "item eggzooka 3\n");
    // A shot facing right from column 3, which starts the looping rumble.
    use(pibwren::sprites::ITEM_EGGZOOKA, 3 * 32, 32, 3);
    u16 heavy = 0, light = 0;
    // Only the heavy speed is checked here; the light motor has no part in this effect.
    rumble.getMotorSpeeds(heavy, light);
    EXPECT_GT(heavy, 0) << "the shot rumbles";
    w.unloadLevel();
    // Unloading the level reports one new pair of speeds, both zero.
    EXPECT_TRUE(rumble.getMotorSpeeds(heavy, light));
    EXPECT_EQ(heavy, 0);
    EXPECT_EQ(light, 0);
    // A false return means nothing new to report, so the stop is sent once and the loop does not
    // start again.
    EXPECT_FALSE(rumble.getMotorSpeeds(heavy, light)) << "and nothing more after";
    // Either destroys the manager this test created, or reloads a shared one so no effect from
    // this test stays loaded.
    if (ownManager)
        RumbleManager::destroy();
    else
        rumble.reloadEffects();
}

// A four-by-three grid: column 0 holds a solid cell in row 0 and a ladder in row 1. Reads outside
// it, such as x 128 (column 4), a negative x or y, or y 96 (row 3), return 0 and not a
// neighbouring cell.
TEST_F(ItemRulesTest, AttributeAccessStaysInsideTheGrid) {
    GameWorld& w = start({"#...", "H...", "...."}, 2, 0, "");
    const struct {
        s32 x, y;
        u8 value;
    } reads[] = {{0, 0, 1}, {31, 31, 1}, {0, 32, 2}, {128, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 96, 0}, {200, 40, 0}};
    // (0, 0) and (31, 31) fall in the same cell, so pixels inside a cell all read that cell's
    // value.
    for (const auto& r : reads) {
        SCOPED_TRACE(::testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(w.getAttribute(r.x, r.y), r.value);
    }
    // Writes 3 at every point, in range or not. Only cells (0, 0) and (0, 1) lie inside, so those
    // are the only ones that change.
    for (const auto& r : reads)
        w.setAttribute(r.x, r.y, 3);
    EXPECT_EQ(row(0), "^...");
    EXPECT_EQ(row(1), "^...") << "writes past the right edge reach nothing";
    // (64, 64) is cell (2, 2), whose value was still 0, so the trap mark reads 8.
    w.setTrapMark(64, 64);
    // The cell holds 3 and no egg mark, so clearing the egg mark leaves it at 3.
    w.clearEggMark(0, 0);
    EXPECT_EQ(w.getAttribute(64, 64), 8);
    EXPECT_EQ(w.getAttribute(0, 0), 3);
}

// The item numbers are used raw: 1 bubble, 10 curtain, 5 teleport, 6 and 7 freeze gun, 9 sucker, 4
// as in its case. The world decides which of them the bar holds, and each case starts from two.
TEST_F(ItemRulesTest, EachItemKindAnswersPibsState) {
    // The request, Pib's state and the feedback of one press of use.
    const struct {
        const char* name;
        s32 type, world, state;
        s32 queued, heroState;  // -1: unchanged; -2: not checked (the state ends at once without animations)
        s32 itemState;          // after the frame of the press
        s32 countAfter;         // from 2
    } cases[] = {
        {"bubble standing", 1, 4, 2, 53, -1, ItemSprite::IDLE, 2},
        {"bubble falling", 1, 4, 8, -1, -1, ItemSprite::NOT_USABLE, 2},
        {"bubble already floating", 1, 4, 56, -1, -1, ItemSprite::IDLE, 2},
        {"curtain walking", 10, 5, 7, 62, -1, ItemSprite::IDLE, 2},
        {"curtain climbing", 10, 5, 23, -1, -1, ItemSprite::NOT_USABLE, 2},
        {"teleport standing", 5, 1, 0, 42, -1, ItemSprite::IDLE, 2},
        {"teleport while beaming", 5, 1, 44, -1, -1, ItemSprite::IDLE, 2},
        {"teleport while pushing a brick", 5, 1, 40, -1, -1, ItemSprite::NOT_USABLE, 2},
        {"freeze gun left", 7, 1, 2, -1, -2, ItemSprite::ACTIVE, 1},
        {"freeze gun right", 6, 4, 7, -1, -2, ItemSprite::ACTIVE, 1},
        {"freeze gun facing front", 7, 1, 5, -1, -1, ItemSprite::NOT_USABLE, 2},
        {"sucker left", 9, 3, 2, -1, 51, ItemSprite::IDLE, 2},
        {"sucker walking", 9, 3, 6, -1, -1, ItemSprite::IDLE, 2},
        {"sucker falling", 9, 3, 8, -1, -1, ItemSprite::NOT_USABLE, 2},
        {"dead in the air", 4, 1, 34, -1, -1, ItemSprite::IDLE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The curtain has no entry in a level, so no item line is written for it and this name
        // goes unused.
        const std::string name = c.type == 10 ? "bubble" : pibwren::progress::getItemName(c.type);
        // The lab's curtain has no level entry; it is handed out by hand below.
        GameWorld& w = start({"........", "........", "........", "########"}, 3, 1,
                             c.type == 10 ? "" : "item " + name + " 2\n", c.world);
        // Makes world 5's curtain available by hand with two uses, and counts it as the bar's one
        // available item.
        if (ItemSprite* curtain = w.findItem(10); c.type == 10 && curtain) {
            curtain->availability = ItemSprite::AVAILABLE;
            curtain->setCount(2);
            w.availableItemCount = 1;
        }
        // Puts the chosen kind into IDLE before the press, so the result depends on Pib's state
        // and not on how the item was left.
        for (auto* item : w.items.sprites)
            if (item->type == c.type)
                item->setItemState(ItemSprite::IDLE);
        // Presses use at column 3, row 1 in the case's state.
        ItemSprite& item = use(c.type, 96, 32, c.state);
        EXPECT_EQ(w.hero->queuedState, c.queued);
        // -2 skips the check, because for the freeze gun the state ends within the same frame.
        // Otherwise -1 expects the state the case set.
        if (c.heroState != -2) {
            EXPECT_EQ(w.hero->state, c.heroState < 0 ? c.state : c.heroState);
        }
        EXPECT_EQ(item.state, c.itemState);
        EXPECT_EQ(item.count, c.countAfter);
    }
}

TEST_F(ItemRulesTest, TheFreezeGunWaitsForItsShot) {
    // A count of 255 stands for an unlimited supply.
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1, "item eggzooka 255\n");
    // Facing right (state 3), the shot leaves flying right.
    ItemSprite& item = use(pibwren::sprites::ITEM_EGGZOOKA, 96, 32, 3);
    EXPECT_EQ(w.bullet->state, pibwren::sprites::BulletSprite::STATE_FLYING);
    EXPECT_EQ(w.bullet->direction, pibwren::sprites::BulletSprite::DIRECTION_RIGHT);
    EXPECT_EQ(item.count, 255) << "an unlimited supply never runs out";
    // Resets the item to IDLE by hand, so that only the shot still in flight can block the second
    // press.
    item.setItemState(ItemSprite::IDLE);
    use(pibwren::sprites::ITEM_EGGZOOKA, 96, 32, 3);
    // While the first shot flies, a second press greys the item out.
    EXPECT_EQ(item.state, ItemSprite::NOT_USABLE);
}

// The brick is one column wide and two rows tall, at row 1. Pib covers columns 3 and 4, so a brick
// at column 2 is beside him on the left and one at column 5 on the right. Refusals mark the empty
// column where a brick should be: 80 for column 2, 176 for column 5. Facing front, the marks sit
// at x 128, Pib's middle (96 + 32).
TEST_F(ItemRulesTest, BrickSwitchPushesTheBrickBesidePib) {
    const struct {
        const char* name;
        s32 brickColumn, state;
        bool pushed;
        Marks marks;
    } cases[] = {
        {"brick left of Pib", 2, 2, true, {}},
        {"brick right of Pib", 5, 7, true, {}},
        {"no brick left", 5, 6, false, {{80, 48}, {80, 80}}},
        {"no brick right", 2, 3, false, {{176, 48}, {176, 80}}},
        {"facing front", 2, 5, false, {{128, 48}, {128, 80}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds one item and one brick line, "object brick <column> 1".
        GameWorld& w = start({"........", "........", "........", "########"}, 3, 1,
                             "item brickswitch 1\nobject brick " + std::to_string(c.brickColumn) + " 1\n");
        ItemSprite& item = use(pibwren::sprites::ITEM_BRICK_SWITCH, 96, 32, c.state);
        // The brick stays in the level whether or not it moved.
        ASSERT_EQ(w.switchBricks.sprites.size(), 1u);
        if (!c.pushed) {
            // A refused switch leaves Pib in the state the case gave him.
            EXPECT_EQ(w.hero->state, c.state);
        }
        // A push costs the single brick switch, from 1 to 0.
        EXPECT_EQ(item.count, c.pushed ? 0 : 1);
        EXPECT_EQ(marks(), c.marks);
    }
}

// With a count of 0 the item is not usable, even though no gap was checked.
TEST_F(ItemRulesTest, AnEmptyItemIsNotUsable) {
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1, "item bridgebuilder 0\n");
    ItemSprite& item = use(pibwren::sprites::ITEM_BRIDGE_BUILDER, 96, 32, 3);
    EXPECT_EQ(item.state, ItemSprite::NOT_USABLE);
    EXPECT_TRUE(w.bridges.sprites.empty());
}

// The bar holds the bridge builder at 0, the eggzooka at 2 and the bubble at 5. Next and previous
// skip the slots that were not given and wrap around.
TEST_F(ItemRulesTest, NextPreviousAndItemKeysChooseAmongAvailableItems) {
    // World 1's bar: bridge builder, teleport, eggzooka, brick switch, crate creator, bubble.
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1,
                         "item bridgebuilder 2\nitem eggzooka 1\nitem bubble 1\n");
    // State 3 is one in which switching is allowed. State 38, set at the end, is one in which it
    // is not.
    w.hero->state = 3;
    EXPECT_EQ(w.selectedItem, 0);
    EXPECT_TRUE(w.items.sprites[0]->selected);
    HeadlessDriver& d = *driver;
    d.tap(&HeadlessDriver::Held::next);
    EXPECT_EQ(w.selectedItem, 2) << "the teleport is not given";
    EXPECT_FALSE(w.items.sprites[0]->selected);
    // Selecting the eggzooka switches Pib to animation set 2.
    EXPECT_EQ(w.hero->itemSet, 2) << "the freeze gun's animations";
    d.tap(&HeadlessDriver::Held::next);
    EXPECT_EQ(w.selectedItem, 5);
    d.tap(&HeadlessDriver::Held::next);
    EXPECT_EQ(w.selectedItem, 0) << "wraps";
    d.tap(&HeadlessDriver::Held::previous);
    EXPECT_EQ(w.selectedItem, 5);

    // Item 1 selects the bridge builder and uses it at once.
    d.held.items[0] = true;
    d.step(1);
    d.held.items[0] = false;
    d.step(1);
    EXPECT_EQ(w.selectedItem, 0);
    EXPECT_EQ(w.items.sprites[0]->count, 2);
    // With no gap in front of him the bridge builder is selected but greyed out, and its count
    // stays 2.
    EXPECT_EQ(row(3), "########") << "no gap: not usable";
    EXPECT_EQ(w.items.sprites[0]->state, ItemSprite::NOT_USABLE);

    // While switching is not allowed the keys do not select.
    w.hero->state = 38;
    d.tap(&HeadlessDriver::Held::next);
    EXPECT_EQ(w.selectedItem, 0);
}

// The eggzooka at slot 2 is the only given item, so next and previous come back to it.
TEST_F(ItemRulesTest, WithOneItemTheSelectionStays) {
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1, "item eggzooka 3\n");
    w.hero->state = 2;
    EXPECT_EQ(w.selectedItem, 2);
    driver->tap(&HeadlessDriver::Held::next);
    driver->tap(&HeadlessDriver::Held::previous);
    EXPECT_EQ(w.selectedItem, 2);
    // Item key 1 points at the bridge builder's empty slot, so neither the selection nor the
    // eggzooka's count of 3 changes.
    driver->held.items[0] = true; // the bridge builder is not given
    driver->step(1);
    EXPECT_EQ(w.selectedItem, 2);
    EXPECT_EQ(w.items.sprites[2]->count, 3);
}

// Looking does nothing, so it leaves the view where the player scrolled it;
// an item that acts brings the view back to Pib.
TEST_F(ItemRulesTest, OnlyAnItemThatActsBringsAScrolledViewBack) {
    const struct {
        const char* name;
        s32 type;
        bool viewReturns;
    } cases[] = {
        {"look", pibwren::sprites::ITEM_LOOK, false},
        {"bridge builder", pibwren::sprites::ITEM_BRIDGE_BUILDER, true},
    };
    // Loads the shipped animation sets so Pib's standing and walking move the view as they do in
    // the game.
    addShippedAnimationSets(); // Pib stands and walks as in the game
    // Larger than the screen, Pib standing on the bottom row's floor.
    std::vector<std::string> rows(30, std::string(60, '.'));
    rows.back() = std::string(60, '#');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the scroll-return timeout to 300 and the directional scroll speed to 10.0. There is
        // one egg, at column 50.
        GameWorld& w = start(rows, 3, 27, "item bridgebuilder 2\nobject egg 50 27\n", 1,
                             "integer pib.game.scroll_return_timeout = 300\nreal pib.input.scroll_dir.speed = 10.0\n");
        // No world hands out the look item: the unused crate creator's place stands in for it.
        ItemSprite* look = w.findItem(pibwren::sprites::ITEM_CRATE_CREATOR);
        ASSERT_NE(look, nullptr);
        look->type = pibwren::sprites::ITEM_LOOK;
        look->availability = ItemSprite::AVAILABLE;
        look->setCount(1);
        ++w.availableItemCount;
        // Picks the bar slot whose type matches the case, and selectItem then applies that choice.
        for (size_t i = 0; i < w.items.sprites.size(); ++i)
            if (w.items.sprites[i]->type == c.type)
                w.selectedItem = s32(i);
        w.selectItem();
        // Lets the view settle on Pib before its x is taken as the starting point.
        driver->step(5);
        const f32 onPib = w.cameraTarget.x;
        // Scrolls right with the modifier for ten frames, then releases both for one frame. The
        // view must have moved right of where it sat on Pib.
        driver->held.scrollModifier = driver->held.scrollRight = true;
        driver->step(10);
        driver->held.scrollModifier = driver->held.scrollRight = false;
        driver->step(1);
        const f32 scrolled = w.cameraTarget.x;
        ASSERT_GT(scrolled, onPib);

        // Facing right, the bridge builder acts (at least by greying out), while looking does
        // nothing.
        w.hero->setState(3); // standing, facing right
        driver->tap(&HeadlessDriver::Held::use);
        if (c.viewReturns) {
            EXPECT_LT(w.cameraTarget.x, scrolled);
        } else {
            EXPECT_FLOAT_EQ(w.cameraTarget.x, scrolled);
            // The view stays where it was scrolled and only the return timer runs, so it comes
            // back later.
            EXPECT_GT(w.scrollReturnTimer, 0);
        }
    }
}

TEST_F(ItemRulesTest, ThePointerHoversAndClicksIcons) {
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1, "item bridgebuilder 2\nitem bubble 1\n");
    // State 3 faces the pointer, so moving the cursor does not turn him. It is set again before
    // the click for the same reason.
    w.hero->state = 3; // facing the pointer: the cursor does not turn him
    // The bubble sits in slot 5 of world 1's bar.
    ItemSprite& bubble = *w.items.sprites[5];
    const qx::math::PointRect box = bubble.getBounds();
    HeadlessDriver& d = *driver;
    d.held.pointerInside = true;
    // The icon's hit box reaches 11 pixels past its right edge and 5 above its top, so 10 to the
    // right and 5 up is still inside.
    d.held.pointerX = box.position.x + box.width + 10; // inside the grown hit box
    d.held.pointerY = box.position.y - 5;
    d.step(1);
    EXPECT_TRUE(bubble.hovered);
    EXPECT_EQ(bubble.selectionFrame, ItemSprite::FRAME_HOVERED);
    EXPECT_FALSE(w.items.sprites[0]->hovered);
    w.hero->state = 3;
    // A click over a hovered icon selects it and uses it as well, queuing the bubble state 53.
    press(w.input.click);
    EXPECT_EQ(w.selectedItem, 5);
    EXPECT_EQ(w.hero->queuedState, 53) << "the click also uses it";
    // One pixel more, x + width + 11, falls just past the hit box. The icon stops hovering and
    // shows the selected frame.
    d.held.pointerX += 1;
    d.step(1);
    EXPECT_FALSE(bubble.hovered);
    EXPECT_EQ(bubble.selectionFrame, ItemSprite::FRAME_SELECTED);
}

TEST_F(ItemRulesTest, UseAndCancelEndTheBubble) {
    // World 4 with a bubble and a bubzooka.
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1, "item bubble 2\nitem bubzooka 2\n", 4);
    // State 56 is floating in the bubble.
    w.hero->state = 56;
    // Slot 2 holds the bubzooka, so use greys it out while Pib floats.
    w.selectedItem = 2;
    w.selectItem();
    press(w.input.use);
    EXPECT_EQ(w.items.sprites[2]->state, ItemSprite::NOT_USABLE) << "only the bubble works in the bubble";
    EXPECT_FALSE(w.hero->disableRequest);
    // Cancel leaves the bubble through the hero's disable request.
    press(w.input.cancel);
    EXPECT_TRUE(w.hero->disableRequest);
}

} // namespace

namespace {

// Icons sit 72 pixels apart and are 40 wide (72 - 32), centred across the 880-wide screen. Six
// icons span 6 * 72 - 32 = 400, so the first x is 440 - 200 = 240 and the last is 240 + 5 * 72 =
// 600. The bar's y is 660 - 80 = 580.
TEST_F(ItemRulesTest, TheBarIsCentredAlongTheBottom) {
    GameWorld& w = start({"........", "........", "........", "########"}, 3, 1, "item bubble 1\n");
    ASSERT_EQ(w.items.sprites.size(), 6u);
    for (s32 i = 0; i < 6; ++i) {
        EXPECT_EQ(w.items.sprites[size_t(i)]->barX, 880 / 2 - (6 * 72 - 32) / 2 + i * 72);
        EXPECT_EQ(w.items.sprites[size_t(i)]->barY, 660 - 80);
    }
    // Clears the selection before deleting icons, so no selected index or sprite points at a
    // deleted one.
    w.selectedItem = -1;
    w.selectedItemSprite = nullptr;
    for (size_t i = 1; i < w.items.sprites.size(); ++i)
        delete w.items.sprites[i];
    w.items.sprites.resize(1);
    w.layoutItemBar();
    // With one icon the span is 72 - 32 = 40, so the icon starts at 440 - 20 = 420.
    EXPECT_EQ(w.items.sprites[0]->barX, 440 - 20);
}

} // namespace
