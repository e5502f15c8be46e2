// The gameplay step through the headless driver: clicks that plan a path,
// cancel it or turn Pib, and Pib's contacts with the level's trigger spots,
// its eggs and his death in the air.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "LevelPlayFixture.h"

#include "pibwren/game/PathCanvas.h"
#include "pibwren/progress/Profiles.h"

using namespace pibwren::game;
using namespace pibwren::game::testing;

namespace {

// A floor along row 4 of a 20 x 6 level; Pib stands at cell (2, 2).
const std::vector<std::string> kFloor = {"....................", "....................", "....................",
                                         "....................", "####################", "####################"};

class GameplayTest : public LevelPlayTest {
protected:
    void SetUp() override {
        LevelPlayTest::SetUp();
        // The cursor tries the pointed cell, then the cell above it.
        folder = std::filesystem::temp_directory_path() / ("pib_gameplay_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "input");
        std::ofstream(folder / "input/path_check_offsets.txt") << "0, 0\n0, -1\n";
        std::ofstream(folder / "input/path_check_offsets_bubble.txt") << "0, 0\n";
        PathCursor::loadOffsets(folder.string() + "/");
    }
    void TearDown() override {
        LevelPlayTest::TearDown();
        PathCursor::freeOffsets();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(GameplayTest, AClickOnTheFloorPlansAPathThatPibTakesOnTheGrid) {
    GameWorld& w = start(kFloor, 2, 2, "");
    w.hero->state = 3;
    driver->step(1); // a drawn frame places the camera
    driver->clickAtLevel(10 * 32 + 8, 3 * 32 + 8);
    EXPECT_EQ(w.pathGoalX, 10);
    EXPECT_EQ(w.pathGoalY, 2);
    EXPECT_TRUE(w.pathTracer->isActive());
    EXPECT_TRUE(w.hero->followingPath);
    EXPECT_TRUE(w.hero->running);
    EXPECT_EQ(w.input.flags & 0xFu, 2u) << "the path's direction replaces the directions";
    EXPECT_TRUE(w.input.right.down);
    EXPECT_NE(w.pathFinder->getDirection(3, 2, false), 0) << "the rest of the path waits for Pib";

    // Off the grid he picks up nothing; a click on him while he walks cancels the path.
    w.hero->x += 5;
    w.hero->state = 6;
    driver->clickAtLevel(w.hero->x, w.hero->y);
    EXPECT_EQ(w.pathFinder->getDirection(3, 2, false), 0);
    EXPECT_FALSE(w.hero->followingPath);
}

TEST_F(GameplayTest, InABubblePibTakesTheFlyingPathOffTheGridToo) {
    GameWorld& w = start(kFloor, 2, 2, "item bubble 10\n", 4);
    w.hero->state = 56;
    driver->step(1);
    w.hero->x += 5;
    driver->clickAtLevel(8 * 32 + 8, 0 * 32 + 8);
    EXPECT_EQ(w.pathGoalX, 8);
    EXPECT_EQ(w.pathGoalY, 0);
    EXPECT_TRUE(w.hero->followingPath);
    EXPECT_NE(w.input.flags & 0xFu, 0u);
    EXPECT_EQ(w.input.flags & 0x4u, 0u) << "never down towards the floor";
}

TEST_F(GameplayTest, AClickOnPibStandingTurnsHim) {
    // Facing left or front, he turns to the right (and stands there: the fixture has no animations).
    const struct {
        s32 state, turnedTo;
    } cases[] = {{2, 3}, {5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        GameWorld& w = start(kFloor, 2, 2, "");
        w.hero->state = c.state;
        driver->step(1);
        driver->clickAtLevel(2 * 32 + 40, 2 * 32 + 20);
        EXPECT_EQ(w.hero->state, c.turnedTo);
        EXPECT_FALSE(w.hero->followingPath);
    }
}

TEST_F(GameplayTest, TriggerSpotsActOnPibByLevelKind) {
    // A spot at cell (3, 2) touches Pib at (2, 2); one at (8, 2) does not.
    const struct {
        const char* name;
        s32 world, levelType, value;
        bool touching;
        s32 valueAfter;
        u8 attributeAfter;
        s32 bubbleAfter; // -1: no bubble item
        s32 stateAfter;
    } cases[] = {
        {"cut-scene water", 1, pibwren::levels::LEVEL_CUTSCENE, 15, true, 0, 1, -1, GameWorld::STATE_PLAY},
        {"cut-scene floor", 1, pibwren::levels::LEVEL_CUTSCENE, 10, true, 0, 0, -1, GameWorld::STATE_PLAY},
        {"cut-scene end", 1, pibwren::levels::LEVEL_CUTSCENE, 5, true, 5, 1, -1, GameWorld::STATE_END_FADE},
        {"cut-scene spot out of reach", 1, pibwren::levels::LEVEL_CUTSCENE, 10, false, 10, 1, -1, GameWorld::STATE_PLAY},
        {"bubble refill", 4, pibwren::levels::LEVEL_STANDARD, 10, true, 10, 1, 10, GameWorld::STATE_PLAY},
        {"no refill below the count", 4, pibwren::levels::LEVEL_STANDARD, 5, true, 5, 1, 7, GameWorld::STATE_PLAY},
        {"no refill out of reach", 4, pibwren::levels::LEVEL_STANDARD, 15, false, 15, 1, 7, GameWorld::STATE_PLAY},
        {"nothing in other worlds", 1, pibwren::levels::LEVEL_STANDARD, 10, true, 10, 1, -1, GameWorld::STATE_PLAY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const s32 column = c.touching ? 3 : 8;
        std::vector<std::string> rows = kFloor;
        rows[2][size_t(column)] = '#';
        GameWorld& w = start(rows, 2, 2,
                             "object crumble " + std::to_string(column) + " 2 " + std::to_string(c.value) + "\n" +
                                 (c.bubbleAfter >= 0 ? "item bubble 7\n" : ""),
                             c.world);
        w.levelId.levelType = c.levelType;
        w.hero->state = 3;
        w.updateInteractions();
        ASSERT_EQ(w.fixtureCells.size(), 1u);
        EXPECT_EQ(w.fixtureCells[0].value, c.valueAfter);
        EXPECT_EQ(w.getAttribute(column * 32, 64), c.attributeAfter);
        for (s32 layer = 0; layer < 4; ++layer)
            EXPECT_EQ(w.level->getTileLayer(layer)->get(column, 2) != 0, c.attributeAfter != 0) << layer;
        if (c.bubbleAfter >= 0) {
            EXPECT_EQ(w.findItem(pibwren::sprites::ITEM_BUBBLE)->count, c.bubbleAfter);
        }
        EXPECT_EQ(w.state, c.stateAfter);
    }
}

TEST_F(GameplayTest, ASunSpotPlaysOncePerVisit) {
    GameWorld& w = start(kFloor, 2, 2, "object crumble 3 2 10\n");
    w.hasSunSpot = true;
    w.hero->state = 3;
    w.updateInteractions();
    EXPECT_TRUE(w.sunSpotTouched);
    w.hero->state = 7; // walking on it: no new visit either
    w.updateInteractions();
    EXPECT_TRUE(w.sunSpotTouched);
    w.hero->x = 10 * 32;
    w.updateInteractions();
    EXPECT_FALSE(w.sunSpotTouched) << "leaving every spot ends the visit";
}

TEST_F(GameplayTest, TheLastEggEndsPlaysHud) {
    GameWorld& w = start(kFloor, 2, 2, "object egg 6 2\nobject egg 10 2\nitem bridgebuilder 1\n");
    ASSERT_EQ(w.eggsLeft, 2);
    w.onEggTaken();
    EXPECT_EQ(w.eggsLeft, 1);
    EXPECT_TRUE(w.rewindEnabled);
    EXPECT_NE(w.items.sprites[0]->state, pibwren::sprites::ItemSprite::MOVE_OUT);
    w.onEggTaken();
    w.onEggTaken();
    EXPECT_EQ(w.eggsLeft, 0);
    EXPECT_FALSE(w.rewindEnabled);
    EXPECT_FALSE(w.zoomAllowed);
    for (const auto* item : w.items.sprites)
        EXPECT_EQ(item->state, pibwren::sprites::ItemSprite::MOVE_OUT);
}

TEST_F(GameplayTest, DyingInTheAirPutsPibAboveTheDarkness) {
    GameWorld& w = start(kFloor, 2, 2, "item bridgebuilder 1\n");
    w.hero->state = 6;
    w.hero->x += 20;
    w.hero->snapPending = true;
    w.startDeadAir();
    EXPECT_EQ(w.hero->state, pibwren::sprites::PibSprite::STATE_DEAD_AIR);
    EXPECT_EQ(w.hero->x, 3 * 32) << "snapped to the grid first";
    ASSERT_NE(w.frontSpriteLayer, nullptr);
    EXPECT_EQ(w.frontSpriteLayer->drawables.back(), w.hero.get());
    const auto& back = w.backSpriteLayer->drawables;
    EXPECT_EQ(std::count(back.begin(), back.end(), w.hero.get()), 0);
    EXPECT_FALSE(w.rewindEnabled);
    EXPECT_EQ(w.items.sprites[0]->state, pibwren::sprites::ItemSprite::MOVE_OUT);
    driver->tap(&HeadlessDriver::Held::use);
    EXPECT_EQ(w.items.sprites[0]->count, 1) << "no item works once he is dead";
}

} // namespace

namespace {

// A whole level played by clicks with the shipped animation sets: Pib walks
// to each egg he is sent to, and taking the last one finishes the level,
// which the progress store records.
class GameplayRunTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        addShippedAnimationSets();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        ASSERT_TRUE(pibwren::progress::createProgressStore());
    }
    void TearDown() override {
        GameplayTest::TearDown();
        pibwren::progress::destroyProgressStore();
    }
    // Drops the level and its saves for a fresh profile, in a case of a table.
    void startFreshProfile() {
        driver.reset();
        saves.reset();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        pibwren::progress::destroyProgressStore();
        ASSERT_TRUE(pibwren::progress::createProgressStore());
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
};

// The pointer resting two cells or more to the left of Pib standing turns
// him with the turn's own animation; once it has played he stands facing
// left and a click sends him along the floor.
TEST_F(GameplayRunTest, ThePointerBesidePibTurnsHimAndHeWalksAfterwards) {
    const struct {
        s32 standing, turning;
        const char* animation;
        s32 nudge; // pixels off the grid
    } cases[] = {
        {5, 11, "pib_frontturnleft", 0},
        {4, 12, "pib_backturnleft", 0},
        {3, 13, "pib_rightturnleft", 0},
        {3, 13, "pib_rightturnleft", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turning);
        GameWorld& w = start(kFloor, 12, 2, "object egg 18 2\n");
        PathCursor::loadOffsets(folder.string() + "/"); // the last world took them with it
        driver->step(1);
        w.hero->x += c.nudge;
        w.hero->setState(c.standing);
        ASSERT_EQ(w.hero->state, c.standing);
        driver->pointAtLevel(4 * 32 + 8, 3 * 32 + 8);
        driver->step(1);
        EXPECT_EQ(w.hero->state, c.turning);
        EXPECT_EQ(w.hero->animationName, c.animation);
        EXPECT_EQ(w.hero->snapPending, c.nudge != 0);
        for (s32 i = 0; i < 120 && w.hero->state != 2; ++i)
            driver->step(1);
        EXPECT_EQ(w.hero->state, 2) << "standing facing left";
        EXPECT_EQ(w.hero->x % 32, 0) << "on the grid";
        driver->clickAtLevel(4 * 32 + 8, 3 * 32 + 8);
        for (s32 i = 0; i < 360 && w.hero->x != 4 * 32; ++i)
            driver->step(1);
        EXPECT_EQ(w.hero->x, 4 * 32);
    }
}

// Pib walks to the clicked cell and stops under the resting pointer; the
// mouse then goes idle (the game hides its pointer) and the cursor fades
// out. Every frame of the fade draws it where the pointer was, over Pib,
// never in the level's top-left corner.
TEST_F(GameplayRunTest, TheCursorFadesOutWhereThePointerRestedWhenTheMouseGoesIdle) {
    struct Recorder : PathCanvas {
        struct Draw {
            s32 x, y, alpha;
        };
        std::vector<Draw> draws;
        void drawImage(PathImage, s32 x, s32 y, s32 alpha) override { draws.push_back({x, y, alpha}); }
        void drawImageCentred(PathImage, s32 x, s32 y, s32 alpha) override { draws.push_back({x, y, alpha}); }
        void drawStepCount(s32, s32 x, s32 y, s32 alpha) override { draws.push_back({x, y, alpha}); }
    };
    GameWorld& w = start(kFloor, 2, 2, "object egg 18 2\n", 1, "integer pib.game.pathfinding.preview_graphic.fadeout_speed = 16\n");
    PathCursor::loadOffsets(folder.string() + "/");
    driver->step(1);
    driver->clickAtLevel(9 * 32 + 8, 3 * 32 + 8);
    for (s32 i = 0; i < 600 && !(w.hero->x == 9 * 32 && !w.hero->isBusy()); ++i)
        driver->step(1);
    ASSERT_EQ(w.hero->x, 9 * 32);
    driver->step(2);
    ASSERT_EQ(w.pathCursor->getState(), CURSOR_ON_PIB) << "the pointer rests on Pib";

    driver->held.pointerInside = false;
    w.input.pointer = qx::input::Pointer(qx::math::Point2{w.input.pointer.x, w.input.pointer.y}, false);
    s32 framesDrawn = 0;
    for (s32 frame = 0; frame < 24; ++frame) {
        driver->step(1);
        Recorder canvas;
        w.pathCursor->render(canvas);
        framesDrawn += canvas.draws.empty() ? 0 : 1;
        for (const Recorder::Draw& d : canvas.draws) {
            EXPECT_GE(d.x, w.hero->x) << "frame " << frame;
            EXPECT_LE(d.x, w.hero->x + 64) << "frame " << frame;
            EXPECT_GE(d.y, w.hero->y) << "frame " << frame;
            EXPECT_LE(d.y, w.hero->y + 64) << "frame " << frame;
        }
    }
    EXPECT_GE(framesDrawn, 14) << "the fade is seen";
    EXPECT_LT(framesDrawn, 24) << "and ends";
    EXPECT_EQ(w.pathCursor->getAlpha(), 0);
}

TEST_F(GameplayRunTest, ClicksOnTheEggsPlayTheLevelToItsEnd) {
    GameWorld& w = start(kFloor, 2, 2, "object egg 9 2\nobject egg 15 2\n");
    ASSERT_EQ(w.eggsLeft, 2);
    driver->step(1);
    for (const s32 column : {9, 15}) {
        driver->clickAtLevel(column * 32 + 8, 3 * 32 + 8);
        const s32 before = w.eggsLeft;
        for (s32 i = 0; i < 600 && w.eggsLeft == before; ++i)
            driver->step(1);
        EXPECT_EQ(w.eggsLeft, before - 1) << "egg at column " << column;
    }
    for (s32 i = 0; i < 1200 && driver->flowStates.empty(); ++i)
        driver->step(1);
    EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
    const LevelID id(1, 1, pibwren::levels::LEVEL_STANDARD, "");
    EXPECT_TRUE(pibwren::progress::getProgressStore()->isCompleted(id));
}

// The last egg records the level and saves at once, before Pib disappears,
// so quitting then keeps it; whatever ends the play afterwards, the level is
// recorded once and no wildcard is spent on it.
TEST_F(GameplayRunTest, TheLastEggRecordsTheLevelOnceWhateverEndsThePlay) {
    enum Then { PIB_DISAPPEARS, WILDCARD_CHOSEN, REWOUND_AND_TAKEN_AGAIN, QUIT_FROM_PAUSE };
    const struct {
        Then then;
        const char* what;
    } cases[] = {{PIB_DISAPPEARS, "Pib disappears"},
                 {WILDCARD_CHOSEN, "the wildcard chosen in the pause menu"},
                 {REWOUND_AND_TAKEN_AGAIN, "rewound to before the last egg, which is taken again"},
                 {QUIT_FROM_PAUSE, "the level left from the pause menu"}};
    const LevelID id(1, 1, pibwren::levels::LEVEL_STANDARD, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startFreshProfile());
        pibwren::progress::ProgressStore& store = *pibwren::progress::getProgressStore();
        store.wildcards = 1;
        auto savedAsCompleted = [&] {
            pibwren::progress::ProgressStore saved;
            saved.load();
            return saved.isCompleted(id);
        };

        GameWorld& w = start(kFloor, 2, 2, "object egg 6 2\nobject egg 10 2\n");
        PathCursor::loadOffsets(folder.string() + "/"); // the last world took them with it
        driver->step(1);
        auto takeEggAt = [&](s32 column) {
            const s32 before = w.eggsLeft;
            driver->clickAtLevel(column * 32 + 8, 3 * 32 + 8);
            for (s32 i = 0; i < 600 && w.eggsLeft == before; ++i)
                driver->step(1);
            EXPECT_EQ(w.eggsLeft, before - 1) << "the egg at column " << column;
        };
        takeEggAt(6);
        w.appendSavePoint();
        EXPECT_FALSE(store.isCompleted(id));
        takeEggAt(10);
        ASSERT_EQ(w.eggsLeft, 0);
        EXPECT_NE(w.hero->state, pibwren::sprites::PibSprite::STATE_LEVEL_COMPLETE) << "Pib has not begun to disappear";
        EXPECT_TRUE(store.isCompleted(id));
        EXPECT_TRUE(savedAsCompleted()) << "saved at the last egg";
        EXPECT_EQ(driver->levelsCompleted.size(), 1u);

        switch (c.then) {
        case PIB_DISAPPEARS: break;
        case WILDCARD_CHOSEN: w.finishLevelWithWildcard(); break;
        case REWOUND_AND_TAKEN_AGAIN:
            w.loadState(w.saveSlots.back());
            ASSERT_EQ(w.eggsLeft, 1);
            takeEggAt(10);
            break;
        case QUIT_FROM_PAUSE: w.leaveLevel(); break;
        }
        for (s32 i = 0; i < 1200 && driver->flowStates.empty(); ++i)
            driver->step(1);
        EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
        EXPECT_EQ(driver->levelsCompleted.size(), 1u);
        EXPECT_TRUE(savedAsCompleted());
        EXPECT_EQ(store.wildcards, 1);
        EXPECT_FALSE(store.isWildcardUsed(id));
    }
}

// An egg may lie where Pib starts: he takes it as he sets off, and with the
// other egg taken the level ends.
TEST_F(GameplayRunTest, AnEggOnPibsStartCellIsTakenToo) {
    GameWorld& w = start(kFloor, 2, 2, "object egg 2 2\nobject egg 9 2\n");
    ASSERT_EQ(w.eggsLeft, 2);
    ASSERT_EQ(w.eggs.sprites.size(), 2u) << "the level start takes none";
    driver->step(1);
    for (const s32 column : {9, 2}) {
        driver->clickAtLevel(column * 32 + 8, 3 * 32 + 8);
        for (s32 i = 0; i < 600 && !(w.hero->x == column * 32 && !w.hero->isBusy()); ++i)
            driver->step(1);
    }
    EXPECT_EQ(w.eggsLeft, 0);
    for (s32 i = 0; i < 1200 && driver->flowStates.empty(); ++i)
        driver->step(1);
    EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
}

// A newly found sun or snow spot starts the effect that shows how many of its
// kind are found now (the sun's over Pib, the snow's at the spot); found
// again, it shows nothing new.
TEST_F(GameplayRunTest, ANewlyFoundSpotShowsTheCountOfItsKindFound) {
    using pibwren::levels::LEVEL_BONUS;
    using pibwren::levels::LEVEL_STANDARD;
    for (const char* kind : {"sun", "snow"})
        for (s32 n = 1; n <= 10; ++n) {
            particles::EmitterSettings emitter;
            emitter.maxParticles = emitter.emissionParticles = 1;
            emitter.lifeMin = emitter.lifeMax = 100.0f;
            emitter.textureFile = "fx/dot.png";
            const std::string name = std::string("found_") + kind + "_spot_" + std::to_string(n);
            std::string bytes;
            ASSERT_TRUE(tools::trigger::writeTriggerBinary({name, 100, {emitter}}, bytes));
            files->addFile("fx/particles/effects/" + name + ".trigger", bytes);
        }
    const struct {
        bool snow;
        const char* spot; // the spot's cell, right of Pib's start
        std::vector<LevelID> foundBefore;
        const char* shown;
        qx::math::Vector3 at; // where, in the particles' space (y up)
    } cases[] = {
        {false, "object crumble 3 2 10\n", {}, "found_sun_spot_1", {96.0f, -96.0f, 0.0f}},
        {false, "object crumble 3 2 10\n", {LevelID(1, 8, LEVEL_STANDARD, ""), LevelID(1, 3, LEVEL_BONUS, "")},
         "found_sun_spot_3", {96.0f, -96.0f, 0.0f}},
        {true, "object crumble 3 2 15\n", {}, "found_snow_spot_1", {96.0f, -64.0f, 0.0f}},
        {true, "object crumble 3 2 15\n", {LevelID(1, 11, LEVEL_STANDARD, ""), LevelID(1, 2, LEVEL_BONUS, "")},
         "found_snow_spot_3", {96.0f, -64.0f, 0.0f}},
    };
    auto shownEffects = [] {
        std::vector<std::string> names;
        for (const particles::ParticleTrigger* t : particles::ParticleManager::getInstance()->getTriggers())
            if (t->getEventName().rfind("found_", 0) == 0)
                names.push_back(t->getEventName());
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_NO_FATAL_FAILURE(startFreshProfile());
        // The first standard level of the forest hides a snow spot; the sun's is hidden in level 6.
        GameWorld& w = start(kFloor, 2, 2, c.spot);
        pibwren::progress::ProgressStore& store = *pibwren::progress::getProgressStore();
        for (const LevelID& id : c.foundBefore)
            if (c.snow)
                store.markSnowSpotFound(id);
            else
                store.markSunSpotFound(id);
        if (c.snow) {
            ASSERT_TRUE(w.hasSnowSpot);
        } else {
            w.levelId.levelNumber = 6;
            w.hasSunSpot = true;
            w.hasSnowSpot = false;
        }
        w.hero->state = 3;
        w.updateInteractions();
        ASSERT_EQ(shownEffects(), std::vector<std::string>{c.shown});
        const particles::ParticleTrigger* shown = particles::ParticleManager::getInstance()->getTrigger(c.shown);
        EXPECT_TRUE(shown->isActive());
        const qx::math::Vector3 at = shown->getEmitters()[0]->getOrigin();
        EXPECT_EQ(std::make_pair(at.x, at.y), std::make_pair(c.at.x, c.at.y));
        EXPECT_EQ(c.snow ? store.countFoundSnowSpots() : store.countFoundSunSpots(), s32(c.foundBefore.size()) + 1);

        // Left and found again, even with the snow spot's time running anew, it shows no count.
        w.hero->x = 10 * 32;
        w.updateInteractions();
        w.hero->x = 2 * 32;
        w.snowSpotTimeout = 1;
        w.updateInteractions();
        EXPECT_EQ(shownEffects().size(), 1u);
    }
}

} // namespace

namespace {

// A 14 x 8 level: a ladder up to the top edge at columns 2-3, a floor to
// both side edges, and a gap at columns 7-8 open through the bottom edge.
const std::vector<std::string> kEdges = {"..HH..........", "..HH..........", "..HH..........", "..HH..........",
                                         "..HH..........", "..HH..........", "#######..#####", "#######..#####"};
constexpr s32 kEdgesWidth = 14 * 32, kEdgesHeight = 8 * 32;

// Steered at each edge of the level, by the keys or by a click, Pib stays
// inside it, or falls out through the bottom and dies there as in a hazard
// (the game over follows); he is never lost outside.
TEST_F(GameplayRunTest, AtTheLevelsEdgesPibStaysInOrDiesNeverLost) {
    using pibwren::sprites::PibSprite;
    const struct {
        const char* name;
        s32 startX, startY;
        bool HeadlessDriver::Held::*key; // held throughout, or
        s32 clickX, clickY;              // a click at this cell (with the key null)
        bool bubble;                     // Pib starts in a bubble
        bool dies;
        s32 endX, endY; // where he stays, in cells
    } cases[] = {
        {"left edge, key", 4, 4, &HeadlessDriver::Held::left, 0, 0, false, false, 0, 4},
        {"right edge, key", 10, 4, &HeadlessDriver::Held::right, 0, 0, false, false, 12, 4},
        {"top edge, key", 2, 4, &HeadlessDriver::Held::up, 0, 0, false, false, 2, 0},
        {"bottom edge, key", 4, 4, &HeadlessDriver::Held::right, 0, 0, false, true, 0, 0},
        {"bottom edge, bubble and key", 7, 4, &HeadlessDriver::Held::down, 0, 0, true, false, 7, 6},
        {"left edge, path", 5, 4, nullptr, 0, 5, false, false, 0, 4},
        {"right edge, path", 10, 4, nullptr, 12, 5, false, false, 12, 4},
        {"past the right edge, path", 10, 4, nullptr, 15, 5, false, false, 10, 4},
        {"top edge, path", 5, 4, nullptr, 2, 0, false, false, 2, 0},
        {"bottom edge, path", 5, 4, nullptr, 7, 6, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld& w = start(kEdges, c.startX, c.startY, c.bubble ? "item bubble 10\n" : "", c.bubble ? 4 : 1);
        PathCursor::loadOffsets(folder.string() + "/"); // the last world took them with it
        w.hero->setState(c.bubble ? 55 : PibSprite::STATE_STAND_FRONT);
        driver->step(1);
        if (c.key) {
            driver->held.*c.key = true;
        } else {
            driver->pointAtLevel(c.clickX * 32 + 8, c.clickY * 32 + 8);
            driver->step(1);
            if (c.dies) {
                EXPECT_EQ(w.pathCursor->getState(), CURSOR_HAZARD) << "the cursor warns of the fall";
            }
            driver->tap(&HeadlessDriver::Held::click);
        }
        bool died = false;
        s32 deathY = 0;
        for (s32 i = 0; i < 600 && w.state != GameWorld::STATE_GAME_OVER; ++i) {
            driver->step(1);
            if (!died && w.hero->state == PibSprite::STATE_DEAD_AIR) {
                died = true;
                deathY = w.hero->y;
            }
            ASSERT_GE(w.hero->x, 0) << "frame " << i;
            ASSERT_LE(w.hero->x, kEdgesWidth - 64) << "frame " << i;
            ASSERT_LT(w.hero->y, kEdgesHeight) << "frame " << i;
        }
        driver->held = {};
        EXPECT_EQ(died, c.dies);
        if (c.dies) {
            EXPECT_EQ(w.state, GameWorld::STATE_GAME_OVER) << "the game over offers the rewind";
            EXPECT_GE(deathY + 32, kEdgesHeight) << "in the gap, half out of the level";
        } else {
            EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
            EXPECT_EQ(w.hero->x, c.endX * 32);
            EXPECT_EQ(w.hero->y, c.endY * 32);
        }
    }
}

// The item of that kind in the bar.
s32 itemIndex(GameWorld& w, s32 type) {
    for (size_t i = 0; i < w.items.sprites.size(); ++i)
        if (w.items.sprites[i]->type == type)
            return s32(i);
    return -1;
}

// The pointer on the centre of an icon, in screen pixels.
void pointAtIcon(HeadlessDriver& d, ItemSprite& item) {
    const qx::math::PointRect box = item.getBounds();
    d.held.pointerInside = true;
    d.held.pointerX = box.position.x + box.width / 2;
    d.held.pointerY = box.position.y + box.height / 2;
}

// Pib asked for a ghost trap turns to the front before he digs. Space again
// while he turns (the first press by Space or by a click on the icon) keeps
// that trap coming and takes no second one: one trap is used and dug, and no
// "cannot" marks show.
TEST_F(GameplayRunTest, UsingAGhostTrapAgainWhilePibTurnsToDigWastesNone) {
    using pibwren::sprites::ITEM_GHOST_TRAP;
    const struct {
        s32 standing;
        bool byIcon; // the first press by a click on the trap's icon
    } cases[] = {{2, false}, {3, false}, {4, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "standing " << c.standing << (c.byIcon ? ", icon" : ", key"));
        GameWorld& w = start(kFloor, 8, 2, "item ghosttrap 2\nitem bridgebuilder 1\nobject egg 18 2\n", 2);
        PathCursor::loadOffsets(folder.string() + "/");
        driver->step(1);
        const s32 trap = itemIndex(w, ITEM_GHOST_TRAP);
        ItemSprite& item = *w.items.sprites[size_t(trap)];
        if (!c.byIcon) {
            w.selectedItem = trap;
            w.selectItem();
        }
        w.hero->setState(c.standing);
        if (c.byIcon) {
            pointAtIcon(*driver, item);
            driver->tap(&HeadlessDriver::Held::click);
        } else {
            driver->tap(&HeadlessDriver::Held::use);
        }
        ASSERT_EQ(w.selectedItem, trap);
        EXPECT_EQ(item.count, 1);
        driver->step(8);
        ASSERT_EQ(w.hero->pendingState, 50) << "still turning to dig";
        driver->tap(&HeadlessDriver::Held::use);
        for (s32 i = 0; i < 300 && (w.getAttribute(8 * 32, 4 * 32) & 0x08) == 0; ++i)
            driver->step(1);
        EXPECT_EQ(item.count, 1) << "one trap used";
        EXPECT_EQ(row(4).substr(8, 2), "tt") << "and dug";
        EXPECT_EQ(row(5).substr(8, 2), "tt");
        EXPECT_TRUE(marks().empty());
    }
}

// Pib opens the teleport (Space) and, while it still opens, the player
// leaves it: cancel (Backspace, the pad's B), use (Space, Return, the pad's
// A), a click on the teleport's icon or its item key. The press is kept from
// the Space that asks for the teleport on (a cancel in that very frame, the
// next one or later; facing a side, while he first turns to the front): once
// the opening ends the markers go and Pib stands, nothing spent. Without a
// press he looks ahead among the markers, and so he does with use pressed
// while a direction is held: that use chooses no target and is dropped, not
// taken as leaving.
TEST_F(GameplayRunTest, LeavingTheTeleportWhileItOpensIsDoneWhenItHasOpened) {
    using pibwren::sprites::ITEM_TELEPORT;
    using pibwren::sprites::PibSprite;
    using Press = void (*)(HeadlessDriver&, ItemSprite&); // holds its buttons for one frame
    const Press cancel = [](HeadlessDriver& d, ItemSprite&) { d.held.cancel = true; };
    const Press use = [](HeadlessDriver& d, ItemSprite&) { d.held.use = true; };
    const struct {
        const char* name;
        Press press; // null: nothing pressed after the opening press
        s32 frame;   // of the press, counted from the opening press (frame 0)
        s32 standing = PibSprite::STATE_STAND_FRONT;
        bool leaves = true; // with a press: the teleport is left once open
    } cases[] = {
        {"cancel", cancel, 2},
        {"use", use, 2},
        {"a click on the icon",
         [](HeadlessDriver& d, ItemSprite& icon) {
             pointAtIcon(d, icon);
             d.held.click = true;
         },
         2},
        {"the item key", [](HeadlessDriver& d, ItemSprite&) { d.held.items[1] = true; }, 2},
        {"cancel with the opening press", cancel, 0},
        {"cancel a frame after the opening press", cancel, 1},
        {"use eight frames after the opening press", use, 8},
        {"nothing", nullptr, 0},
        {"use with a direction held",
         [](HeadlessDriver& d, ItemSprite&) {
             d.held.right = true;
             d.held.use = true;
         },
         2, PibSprite::STATE_STAND_FRONT, false},
        // Facing right, Pib turns to the front before the opening begins.
        {"cancel with the opening press, turning first", cancel, 0, PibSprite::STATE_STAND_RIGHT},
        {"cancel a frame after, turning first", cancel, 1, PibSprite::STATE_STAND_RIGHT},
        {"cancel two frames after, turning first", cancel, 2, PibSprite::STATE_STAND_RIGHT},
        {"use two frames after, turning first", use, 2, PibSprite::STATE_STAND_RIGHT},
        {"use eight frames after, turning first", use, 8, PibSprite::STATE_STAND_RIGHT},
        {"nothing, turning first", nullptr, 0, PibSprite::STATE_STAND_RIGHT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld& w = start(kFloor, 8, 2, "item teleport 2\nitem bridgebuilder 1\nobject egg 18 2\n");
        PathCursor::loadOffsets(folder.string() + "/");
        driver->step(1);
        w.selectedItem = itemIndex(w, ITEM_TELEPORT);
        w.selectItem();
        ItemSprite& teleport = *w.getSelectedItemSprite();
        w.hero->setState(c.standing);
        for (s32 frame = 0; frame <= (c.press ? c.frame : 0); ++frame) {
            driver->held.use = frame == 0;
            if (c.press && frame == c.frame)
                c.press(*driver, teleport);
            driver->step(1);
            driver->held.use = driver->held.cancel = driver->held.click = driver->held.items[1] = false;
            driver->held.pointerInside = false;
            ASSERT_TRUE(w.hero->state == 42 || w.hero->pendingState == 42) << "the teleport is on its way";
        }
        bool opened = false;
        for (s32 i = 0; i < 90 && !(opened && w.hero->state != 42); ++i) {
            opened = opened || w.hero->state == 42;
            driver->step(1);
        }
        ASSERT_TRUE(opened);
        driver->held.right = false;
        if (c.press && c.leaves) {
            EXPECT_FALSE(w.hero->isTeleporting()) << "the press was not lost";
            if (c.standing == PibSprite::STATE_STAND_FRONT) {
                EXPECT_EQ(w.hero->state, PibSprite::STATE_STAND_FRONT);
            }
            for (const auto& marker : w.ghostSprites)
                EXPECT_FALSE(marker->visible);
        } else {
            EXPECT_GE(w.hero->state, 43) << "looking ahead";
            EXPECT_LE(w.hero->state, 47) << "looking ahead";
            EXPECT_TRUE(w.ghostSprites[2]->visible);
        }
        driver->step(30);
        EXPECT_EQ(w.hero->x, 8 * 32) << "no beam";
        EXPECT_EQ(teleport.count, 2);
    }
}

// A crate asked for while Pib walks is built when he reaches the grid; a
// second press before that pays for no second crate.
TEST_F(GameplayRunTest, UsingTheCrateCreatorAgainWhilePibWalksToTheGridPaysOnce) {
    GameWorld& w = start(kFloor, 4, 2, "item cratecreator 3\nobject egg 18 2\n");
    driver->step(1);
    w.selectedItem = itemIndex(w, pibwren::sprites::ITEM_CRATE_CREATOR);
    w.selectItem();
    ItemSprite& item = *w.getSelectedItemSprite();
    w.hero->setState(3);
    driver->held.right = true;
    for (s32 i = 0; i < 30 && (w.hero->state != 7 || w.hero->x % 32 < 4); ++i)
        driver->step(1);
    ASSERT_EQ(w.hero->state, 7);
    driver->held.use = true;
    driver->step(1);
    driver->held.use = false;
    driver->step(1);
    ASSERT_EQ(w.hero->queuedState, 39) << "asked for, not yet built";
    driver->tap(&HeadlessDriver::Held::use);
    driver->held.right = false;
    for (s32 i = 0; i < 300 && w.crates.sprites.empty(); ++i)
        driver->step(1);
    EXPECT_EQ(w.crates.sprites.size(), 1u);
    EXPECT_EQ(item.count, 2);
}

// Pib stands at a hole's edge facing it. The pointer moved from the level
// onto the item bar, on an icon or between two, does not turn him; a click
// on the bridge's icon then bridges the hole he faces.
TEST_F(GameplayRunTest, ThePointerOnTheItemBarLeavesPibFacingAndTheIconUsesItThere) {
    std::vector<std::string> rows = kFloor;
    rows[4].replace(17, 2, "..");
    GameWorld& w = start(rows, 15, 2, "item bridgebuilder 1\nitem ghosttrap 1\nobject egg 1 2\n", 2);
    PathCursor::loadOffsets(folder.string() + "/");
    driver->step(1);
    w.hero->setState(3);
    driver->pointAtLevel(19 * 32 + 8, 2 * 32 + 8);
    driver->step(2);
    ASSERT_EQ(w.hero->state, 3) << "facing the pointer";

    ItemSprite& bridge = *w.items.sprites[size_t(itemIndex(w, pibwren::sprites::ITEM_BRIDGE_BUILDER))];
    ItemSprite& trap = *w.items.sprites[size_t(itemIndex(w, pibwren::sprites::ITEM_GHOST_TRAP))];
    ItemSprite& first = bridge.getBounds().position.x < trap.getBounds().position.x ? bridge : trap;
    const qx::math::PointRect box = first.getBounds();
    const struct {
        const char* name;
        s32 x, y;
    } spots[] = {
        {"the other icon", 0, 0},
        {"between two icons", box.position.x + box.width + 16, box.position.y + box.height / 2},
        {"the bridge's icon", 0, 0},
    };
    for (const auto& spot : spots) {
        SCOPED_TRACE(spot.name);
        if (spot.x != 0) {
            driver->held.pointerX = spot.x;
            driver->held.pointerY = spot.y;
        } else {
            pointAtIcon(*driver, std::string(spot.name) == "the other icon" ? trap : bridge);
        }
        driver->step(20);
        EXPECT_EQ(w.hero->state, 3);
    }
    driver->tap(&HeadlessDriver::Held::click);
    EXPECT_EQ(bridge.count, 0);
    EXPECT_EQ(row(4), std::string(20, '#')) << "bridged to the right";
    EXPECT_TRUE(marks().empty());
}

} // namespace
