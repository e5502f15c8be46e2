// The effects that follow a sprite or start at its place show where they
// belong, in frames the game draws on OpenGL through its own set-up: the run
// and landing dust at Pib's feet, the lava's embers at his middle where the
// lava takes him, the collapsing floor's rubble under his feet, the sewer's
// splash at his feet, the falls' spray off his head, the bubble's droplets
// round him, and a forest monster's splash at its feet.
//
// Each case starts a level, puts every other particle effect out, starts the
// effect as the game does and lets it run a few frames. Then the same moment
// is drawn three times without an update: as it is, with the effect put out,
// and with its sprite hidden as well. The first two differ by the effect's
// pixels, the last two by the sprite's, whose box the effect is measured
// against.
//
// With PIBWREN_PICTURE_DUMP naming a folder, each case's frame is written
// there as "effect_<name>.png" and its measures printed.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pibwren/game/PathCursor.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/sprites/EggSprite.h"
#include "pibwren/sprites/MonsterSprite.h"
#include "pibwren/sprites/PibSprite.h"
#include "platform/gfx/Device.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/particles/ParticleTrigger.h"
#include "qx/math/Random.h"
#include "qx/system/DateTime.h"
#include "tests/support/DriverLeaks.h"
#include "tests/support/Pictures.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;
using pibwren::sprites::PibSprite;
using qx::engine::particles::ParticleManager;
using qx::engine::particles::ParticleTrigger;
using qx::engine::particles::TriggerType_Kill;
using qx::engine::particles::TriggerType_Start;

// A namespace of its own: the game tests are compiled together.
namespace effect_place {

// How the case's effect is started.
enum class Start {
    RUN,            // Pib runs along the floor (held direction and the run button)
    LAND,           // Pib is lifted a cell and drops back onto the floor
    LAVA,           // Pib drops into the lava
    EVENT,          // the event is started as the game starts it, Pib standing
    BUBBLE_BURST,   // Pib's bubble bursts (its state entered)
    MONSTER_SPLASH, // a monster's splash runs
};

// Where the effect's pixels lie against its sprite's drawn box.
enum class Place {
    FEET,   // the lower half of the box or just below it
    MIDDLE, // around the box's middle row
    BELOW,  // at the bottom of the box and under it
    HEAD,   // the upper half of the box or just above it
    AROUND, // round the box's centre
};

struct Case {
    const char* name;
    const char* source; // below data/maps
    s32 effects;        // visual effects: 2 Medium, 3 High
    const char* event;
    Start start;
    Place place;
    bool towardsRight = true; // the run's direction
    s32 frames = 20;          // run after the effect starts, before the frame is read
    u32 least = 120;          // pixels the effect changes at the least: a player notices it
};

using qx::test::Picture;

// Whether two pixels differ so that a player sees it.
bool differs(u32 a, u32 b) {
    for (u32 shift : {0u, 8u, 16u}) {
        const s32 d = s32((a >> shift) & 0xFF) - s32((b >> shift) & 0xFF);
        if (d > 24 || d < -24)
            return true;
    }
    return false;
}

struct Box {
    s32 left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom included
    bool empty() const { return right < left; }
    s32 width() const { return right - left + 1; }
    s32 height() const { return bottom - top + 1; }
};

// The pixels where two pictures differ.
std::vector<std::pair<s32, s32>> differences(const Picture& a, const Picture& b) {
    std::vector<std::pair<s32, s32>> out;
    for (u32 y = 0; y < a.height; ++y)
        for (u32 x = 0; x < a.width; ++x)
            if (differs(a.argb[y * a.width + x], b.argb[y * a.width + x]))
                out.emplace_back(s32(x), s32(y));
    return out;
}

Box boxOf(const std::vector<std::pair<s32, s32>>& pixels) {
    Box box;
    for (const auto& [x, y] : pixels) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
    }
    return box;
}

// The rows, relative to the box, where the effect's pixels belong, and
// where their middle row lies (as fractions of the box's height from its top).
struct Band {
    double top, bottom;             // holding most of the pixels
    double centreTop, centreBottom; // holding their mean row
};

Band bandOf(Place place) {
    switch (place) {
    case Place::FEET: return {0.5, 1.35, 0.55, 1.15};
    case Place::MIDDLE: return {-0.2, 1.0, 0.25, 0.85};
    case Place::BELOW: return {0.6, 2.0, 0.9, 1.8};
    case Place::HEAD: return {-0.6, 0.55, -0.3, 0.45};
    case Place::AROUND: return {-0.4, 1.4, 0.25, 0.75};
    }
    return {0, 0, 0, 0};
}

const char* placeName(Place place) {
    switch (place) {
    case Place::FEET: return "at the feet";
    case Place::MIDDLE: return "at the middle";
    case Place::BELOW: return "under the feet";
    case Place::HEAD: return "at the head";
    case Place::AROUND: return "round the sprite";
    }
    return "";
}

// Puts out every particle effect but the one named (their triggers stay).
void putOutAllBut(const std::string& event) {
    for (ParticleTrigger* trigger : ParticleManager::getInstance()->getTriggers())
        if (trigger->getEventName() != event)
            trigger->trigger(TriggerType_Kill);
}

bool effectShows(const std::string& event) {
    for (const ParticleTrigger* trigger : ParticleManager::getInstance()->getTriggers())
        if (trigger->getEventName() == event && trigger->isActive())
            return true;
    return false;
}

class HeroEffectsPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.loaded()) << "build the data target";
        qx::test::fixSummerDay();
        driver = std::make_unique<HeadlessDriver>(880, 660, HeadlessDriver::SEED, true);
        if (!driver->usesOpenGL())
            GTEST_SKIP() << "no OpenGL context can be made here";
    }
    void TearDown() override {
        driver.reset();
        pibwren::progress::getProgressStore()->visualEffectsLevel = 2;
        qx::system::DateTime::fixCurrentDateTime(nullptr);
    }

    void startLevel(const Case& c) {
        const std::string path = std::string(QX_SOURCE_DIR) + "/data/maps/" + c.source;
        pibwren::levels::LevelID id;
        ASSERT_TRUE(tools::level::levelIdFromPath(std::string("maps/") + c.source, id)) << c.source;
        std::string text, bytes, error;
        ASSERT_TRUE(tools::readFile(path, text)) << c.source;
        ASSERT_TRUE(tools::level::compileLevel(text, bytes, error)) << error;
        services.placeLevel(id, bytes, path.substr(0, path.size() - std::string(".level").size()) + "_shoebox.xml");
        // As the options menu's visual effects button does.
        pibwren::progress::getProgressStore()->visualEffectsLevel = c.effects;
        pibwren::main::setupPostProcessing();
        PathCursor::loadOffsets(services.folder() + "/");
        qx::math::Random::getStatic().setSeed(HeadlessDriver::SEED);
        pibwren::sprites::EggSprite::getRandom().setSeed(HeadlessDriver::SEED);
        qx::engine::particles::getParticleRandom().setSeed(HeadlessDriver::SEED);
        driver->drawFrames = false;
        ASSERT_TRUE(driver->startInPlay(id)) << c.source;
        driver->step(30);
        putOutAllBut(c.event);
    }

    // Steps with the effect kept alone until it shows, then the case's frames.
    void runEffect(const Case& c, const std::function<bool()>& started) {
        s32 waited = 0;
        for (; waited < 240 && !started(); ++waited) {
            driver->step(1);
            putOutAllBut(c.event);
        }
        ASSERT_TRUE(started()) << c.event << " did not start";
        for (s32 i = 0; i < c.frames; ++i) {
            driver->step(1);
            putOutAllBut(c.event);
        }
    }

    // The lowest row of the level with two hazard cells side by side and room
    // for Pib above them; false when there is none.
    bool findLava(s32& column, s32& row) {
        GameWorld& w = *driver->world;
        const auto open = [&](s32 cx, s32 cy) {
            return (w.getCellAttribute(cx, cy) & pibwren::levels::ATTR_TERRAIN_MASK) == pibwren::levels::ATTR_OPEN;
        };
        const auto hazard = [&](s32 cx, s32 cy) {
            return (w.getCellAttribute(cx, cy) & pibwren::levels::ATTR_TERRAIN_MASK) == pibwren::levels::ATTR_HAZARD;
        };
        const pibwren::levels::AttributeLayer& cells = w.getAttributeLayer();
        for (s32 cy = cells.height - 1; cy >= 2; --cy)
            for (s32 cx = 0; cx + 1 < cells.width; ++cx)
                if (hazard(cx, cy) && hazard(cx + 1, cy) && open(cx, cy - 1) && open(cx + 1, cy - 1) &&
                    open(cx, cy - 2) && open(cx + 1, cy - 2)) {
                    column = cx;
                    row = cy;
                    return true;
                }
        return false;
    }

    void start(const Case& c, pibwren::sprites::Sprite*& owner) {
        GameWorld& w = *driver->world;
        PibSprite& pib = *w.hero;
        owner = &pib;
        switch (c.start) {
        case Start::RUN:
            driver->held.strong = true;
            (c.towardsRight ? driver->held.right : driver->held.left) = true;
            runEffect(c, [&] { return pib.runParticlesOn; });
            EXPECT_TRUE(pib.runParticlesOn) << "Pib still runs on the floor";
            break;
        case Start::LAND:
            ASSERT_TRUE(pib.isBlockFree(pib.x, pib.y - 32)) << "room above Pib";
            pib.y -= 32;
            pib.setState(PibSprite::STATE_FALL_FRONT);
            runEffect(c, [&] { return effectShows(c.event); });
            break;
        case Start::LAVA: {
            s32 column = 0, row = 0;
            ASSERT_TRUE(findLava(column, row)) << "lava in " << c.source;
            pib.x = column * 32;
            pib.y = (row - 2) * 32;
            pib.setState(PibSprite::STATE_FALL_FRONT);
            runEffect(c, [&] { return effectShows(c.event); });
            break;
        }
        case Start::EVENT:
            ParticleManager::getInstance()->trigger(c.event, TriggerType_Start);
            runEffect(c, [&] { return effectShows(c.event); });
            break;
        case Start::BUBBLE_BURST:
            pib.setState(54);
            runEffect(c, [&] { return effectShows(c.event); });
            break;
        case Start::MONSTER_SPLASH: {
            ASSERT_FALSE(w.monsters.sprites.empty()) << "a monster in " << c.source;
            pibwren::sprites::MonsterSprite* monster = w.monsters.sprites.front();
            ASSERT_NE(monster->splashTrigger, nullptr);
            owner = monster;
            monster->splashTrigger->trigger(TriggerType_Start);
            runEffect(c, [&] { return monster->splashTrigger->isActive(); });
            break;
        }
        }
        driver->held = {};
    }

    void draw(Picture& picture) {
        driver->drawFrame();
        ASSERT_TRUE(platform::gfx::currentDevice()->readWindowPixels(picture.argb, picture.width, picture.height));
        ASSERT_EQ(picture.argb.size(), size_t(picture.width) * picture.height);
    }

    void check(const Case& c) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startLevel(c));
        pibwren::sprites::Sprite* owner = nullptr;
        ASSERT_NO_FATAL_FAILURE(start(c, owner));
        ASSERT_TRUE(driver->inGame);

        Picture with, without, hidden;
        ASSERT_NO_FATAL_FAILURE(draw(with));
        ParticleManager::getInstance()->trigger(c.event, TriggerType_Kill);
        ASSERT_NO_FATAL_FAILURE(draw(without));
        owner->visible = false;
        ASSERT_NO_FATAL_FAILURE(draw(hidden));
        owner->visible = true;

        const Box box = boxOf(differences(without, hidden));
        ASSERT_FALSE(box.empty()) << "the sprite is on screen";
        const auto effect = differences(with, without);
        // Puffs or drops a player notices, not a few specks.
        EXPECT_GE(effect.size(), c.least) << "the effect shows";
        ASSERT_FALSE(effect.empty()) << "the effect shows";

        const Band band = bandOf(c.place);
        const double top = box.top + band.top * box.height(), bottom = box.top + band.bottom * box.height();
        const double left = box.left - 1.5 * box.width(), right = box.right + 1.5 * box.width();
        size_t inside = 0;
        double rows = 0;
        for (const auto& [x, y] : effect) {
            rows += y;
            if (y >= top && y <= bottom && x >= left && x <= right)
                ++inside;
        }
        const double mean = rows / double(effect.size());
        const double share = double(inside) / double(effect.size());
        const std::string where = std::string(c.event) + " " + placeName(c.place) + " of the box x " +
                                  std::to_string(box.left) + ".." + std::to_string(box.right) + ", y " +
                                  std::to_string(box.top) + ".." + std::to_string(box.bottom) + ": " +
                                  std::to_string(effect.size()) + " pixels, mean row " + std::to_string(mean);
        if (const char* dump = std::getenv("PIBWREN_PICTURE_DUMP"); dump && *dump) {
            std::cout << c.name << ": " << where << ", " << share * 100 << "% in place" << std::endl;
            EXPECT_TRUE(qx::test::writePng(std::string(dump) + "/effect_" + c.name + ".png", with));
        }
        EXPECT_GE(share, 0.85) << where << ", " << share * 100 << "% in rows " << top << ".." << bottom;
        EXPECT_GE(mean, box.top + band.centreTop * box.height()) << where;
        EXPECT_LE(mean, box.top + band.centreBottom * box.height()) << where;
    }

    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services{QX_BINARY_DIR "/data"};
    std::unique_ptr<HeadlessDriver> driver;
};

// Pib runs on a floor: the dust lies in the lower half of his sprite or just
// below it, in each world with run dust, at Medium and High.
TEST_F(HeroEffectsPlaceTest, RunDustLiesAtPibsFeet) {
    const Case cases[] = {
        {"forest", "ForestFalls/04_ForestFalls.level", 2, "pib_run", Start::RUN, Place::FEET, true, 10},
        {"forest_high", "ForestFalls/05_ForestFalls.level", 3, "pib_run", Start::RUN, Place::FEET},
        {"castle", "CreepyCastle/08_CreepyCastle.level", 2, "pib_run", Start::RUN, Place::FEET},
        {"castle_high", "CreepyCastle/08_CreepyCastle.level", 3, "pib_run", Start::RUN, Place::FEET},
        {"sewer", "SlimySewer/07_SlimySewer.level", 2, "pib_run", Start::RUN, Place::FEET},
        {"bubble", "BubbleBarrage/07_BubbleBarrage.level", 2, "pib_run", Start::RUN, Place::FEET},
    };
    for (const Case& c : cases)
        check(c);
}

// Every other effect that follows a sprite or starts where it is.
TEST_F(HeroEffectsPlaceTest, EachFollowingEffectShowsWhereItBelongs) {
    const Case cases[] = {
        {"castle_land", "CreepyCastle/08_CreepyCastle.level", 2, "pib_land", Start::LAND, Place::FEET, true, 8},
        {"sewer_land", "SlimySewer/07_SlimySewer.level", 3, "pib_land", Start::LAND, Place::FEET, true, 8},
        {"bubble_land", "BubbleBarrage/07_BubbleBarrage.level", 2, "pib_land", Start::LAND, Place::FEET, true, 8},
        {"lab_land", "TestLab/03_TestLab.level", 2, "pib_land", Start::LAND, Place::FEET, true, 8},
        {"castle_lava", "CreepyCastle/07_CreepyCastle.level", 2, "pib_death_by_lava", Start::LAVA, Place::MIDDLE,
         true, 3},
        {"sewer_collapse", "SlimySewer/07_SlimySewer.level", 2, "floor_collapse", Start::EVENT, Place::BELOW, true,
         10},
        {"sewer_splash", "SlimySewer/07_SlimySewer.level", 2, "pib_watersplash", Start::EVENT, Place::FEET, true, 4,
         60},
        {"forest_spray", "ForestFalls/05_ForestFalls.level", 2, "pib_waterfall", Start::EVENT, Place::HEAD, true, 12,
         60},
        {"bubble_burst", "BubbleBarrage/07_BubbleBarrage.level", 2, "pib_bubbledisable", Start::BUBBLE_BURST,
         Place::AROUND, true, 4},
        {"forest_monster_splash", "ForestFalls/06_ForestFalls.level", 2, "monster_splash", Start::MONSTER_SPLASH,
         Place::FEET, true, 12, 60},
    };
    for (const Case& c : cases)
        check(c);
}

} // namespace effect_place
