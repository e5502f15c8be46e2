// The shipped levels, played by their solutions, show what each world's
// tiles do: the ground layer under Pib's feet gives the forest's grass
// footsteps, the run and landing dust and the sewer's ground; the forest's
// falls take Pib and the monsters in; at the highest visual effects the
// falls and the castle's candles feed the world effect's mask. A rewind
// across a decorated floor gives the floor back as it was.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/sprites/MonsterSprite.h"
#include "pibwren/sprites/PibSprite.h"
#include "qx/engine/particles/ParticleManager.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;
using pibwren::levels::LevelID;

namespace {

const std::string TILES_DATA = QX_SOURCE_DIR "/data/";
// A forest level whose solution walks through its falls, where a monster walks through them too.
constexpr const char* WATERFALL_LEVEL = "maps/ForestFalls/06_ForestFalls";
// A castle level with candles in its front layers.
constexpr const char* CANDLE_LEVEL = "maps/CreepyCastle/03_CreepyCastle";

// What a play showed, gathered frame by frame.
struct Seen {
    std::set<std::string> cues;      // the sound cues played
    std::set<std::string> effects;   // the particle effects that came alive (inactive before)
    bool runOnSewerGround = false;   // the run dust came alive with both of Pib's feet on sewer ground
    bool inWaterfall = false;        // Pib stood in a waterfall
    bool monsterSplashed = false;    // a monster's splash ran
    bool hasFalls = false;           // the level's falls were found (the menu plays their sound after it)
    bool overlayBuilt = false;       // a tile layer has overlay quads
    bool maskMayShow = false;        // the world effect's mask pass had a tile on screen to draw
};

struct PlayedLevel {
    std::string source; // below data/, without suffix
    std::string compiled;
    LevelID id;
};

PlayedLevel loadPlayedLevel(const std::string& source) {
    PlayedLevel level{source, {}, {}};
    std::string text, error;
    EXPECT_TRUE(tools::readFile(TILES_DATA + source + ".level", text)) << source;
    EXPECT_TRUE(tools::level::compileLevel(text, level.compiled, error)) << error;
    EXPECT_TRUE(tools::level::levelIdFromPath(source + ".level", level.id)) << source;
    return level;
}

// Plays the level's solution to its end at that visual-effects level, watching every frame.
Seen playWatchingTiles(const std::string& source, s32 visualEffects) {
    Seen seen;
    const PlayedLevel level = loadPlayedLevel(source);
    std::string solution, error;
    EXPECT_TRUE(tools::readFile(TILES_DATA + source + ".solution", solution)) << source;
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    EXPECT_TRUE(services.loaded()) << "build the data target";
    pibwren::progress::getProgressStore()->visualEffectsLevel = visualEffects;
    services.placeLevel(level.id, level.compiled, TILES_DATA + source + "_shoebox.xml");
    auto driver = services.start(level.id, error);
    if (!driver) {
        ADD_FAILURE() << error;
        return seen;
    }
    GameWorld& w = *driver->world;
    seen.hasFalls = !w.waterfalls.empty();
    for (const auto* layer : w.tileLayers)
        seen.overlayBuilt |= layer->getOverlayQuads() && !layer->getOverlayQuads()->quads.empty();

    std::set<const void*> activeBefore;
    driver->afterFrame = [&] {
        for (s32 cue : driver->cues)
            if (const char* name = pibwren::audio::getCueName(cue))
                seen.cues.insert(name);
        driver->cues.clear();
        std::set<const void*> active;
        for (const auto* trigger : qx::engine::particles::ParticleManager::getInstance()->getTriggers()) {
            if (!trigger->isActive())
                continue;
            active.insert(trigger);
            if (activeBefore.count(trigger))
                continue;
            seen.effects.insert(trigger->getEventName());
            if (trigger->getEventName() == "pib_run" && w.hero->isOnSewerGround())
                seen.runOnSewerGround = true;
        }
        activeBefore = std::move(active);
        seen.inWaterfall |= w.hero->inWaterfall;
        for (const auto* monster : w.monsters.sprites)
            seen.monsterSplashed |= monster->splashActive;
        for (const auto* layer : w.tileLayers)
            seen.maskMayShow |= layer->secondPassMayShow();
    };
    tools::level::SolutionPlayer player(*driver);
    EXPECT_TRUE(player.play(solution, error)) << source << ": " << error;
    EXPECT_TRUE(player.finish(error)) << source << ": " << error;
    driver->afterFrame = nullptr;
    pibwren::progress::getProgressStore()->visualEffectsLevel = 2;
    return seen;
}

TEST(WorldTilesInPlayTest, EachWorldsGroundShowsInPlay) {
    const struct {
        const char* source;
        std::vector<std::string> cues, effects;
        bool runOnSewerGround, inWaterfall, monsterSplashed;
    } cases[] = {
        {"maps/ForestFalls/01_ForestFalls", {"footsteps-grass", "hit-ground-grass"}, {"pib_run"}, false, false, false},
        {WATERFALL_LEVEL, {"water-in"}, {"pib_waterfall"}, false, true, true},
        {"maps/CreepyCastle/01_CreepyCastle", {}, {"pib_run", "pib_land"}, false, false, false},
        {"maps/SlimySewer/01_SlimySewer", {"footsteps-sewer"}, {"pib_run"}, true, false, false},
        {"maps/BubbleBarrage/01_BubbleBarrage", {}, {"pib_run", "pib_land"}, false, false, false},
        {"maps/TestLab/01_TestLab", {}, {"pib_land"}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const Seen seen = playWatchingTiles(c.source, 2);
        for (const std::string& cue : c.cues)
            EXPECT_TRUE(seen.cues.count(cue)) << "cue " << cue;
        for (const std::string& effect : c.effects)
            EXPECT_TRUE(seen.effects.count(effect)) << "effect " << effect;
        EXPECT_EQ(seen.runOnSewerGround, c.runOnSewerGround);
        EXPECT_EQ(seen.inWaterfall, c.inWaterfall);
        EXPECT_EQ(seen.hasFalls, c.inWaterfall);
        if (c.monsterSplashed) {
            EXPECT_TRUE(seen.monsterSplashed);
        }
        EXPECT_FALSE(seen.overlayBuilt) << "no overlay below the highest visual effects";
    }
}

// The forest's falls and the castle's candles go into the overlay at the
// highest visual effects, and the mask pass has them on screen in play.
TEST(WorldTilesInPlayTest, FallsAndCandlesFeedTheMaskAtTheHighestEffects) {
    for (const char* source : {WATERFALL_LEVEL, CANDLE_LEVEL}) {
        SCOPED_TRACE(source);
        const Seen seen = playWatchingTiles(source, 3);
        EXPECT_TRUE(seen.overlayBuilt);
        EXPECT_TRUE(seen.maskMayShow);
    }
}

// A bridge laid on the grass writes into the ground layer; rewound to the
// moment before it, both ground layers are the decorated ones again, reeds
// and all, and the layers draw them.
TEST(WorldTilesInPlayTest, ARewindAcrossADecoratedFloorGivesItBack) {
    const PlayedLevel level = loadPlayedLevel("maps/ForestFalls/01a_ForestFalls_learn_bridgebuilder");
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    services.placeLevel(level.id, level.compiled, TILES_DATA + level.source + "_shoebox.xml");
    std::string error;
    auto driver = services.start(level.id, error);
    ASSERT_TRUE(driver) << error;
    GameWorld& w = *driver->world;
    ASSERT_EQ(w.level->tileLayers.size(), 4u);
    const std::vector<u8> ground = w.level->tileLayers[2]->data, ground2 = w.level->tileLayers[3]->data;
    EXPECT_TRUE(std::any_of(ground.begin(), ground.end(), [](u8 t) { return t >= 117 && t <= 125; }))
        << "reeds grow above the grass";

    tools::level::SolutionPlayer player(*driver);
    ASSERT_TRUE(player.play("wait 40\n", error)) << error;
    w.saveSlots.clear();
    w.appendSavePoint(); // the oldest moment: before the bridge
    ASSERT_TRUE(player.play("click 4 6\nwait 150\nselect bridgebuilder\nkey use\nwait 60\n", error)) << error;
    ASSERT_NE(w.level->tileLayers[2]->data, ground) << "the bridge is laid in the ground layer";

    driver->enterRewind(true);
    ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
    ASSERT_EQ(w.rewindSlot, 0);
    driver->tap(&HeadlessDriver::Held::use);
    ASSERT_EQ(w.state, GameWorld::STATE_PLAY);
    EXPECT_EQ(w.level->tileLayers[2]->data, ground);
    EXPECT_EQ(w.level->tileLayers[3]->data, ground2);
}

} // namespace
