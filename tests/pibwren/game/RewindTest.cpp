// Rewind through the headless driver: save points hold the whole state of
// the level, rewind mode steps back and forth through them, accepts or
// cancels, and copes with an empty history and with the game-over menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/support/SampleLevels.h"
#include "tools/formats/HiveFormat.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"
#include "tools/trigger/TriggerWriter.h"
#include "qx/engine/particles/ParticleManager.h"

using namespace pibwren::game;
using pibwren::levels::LevelID;
using pibwren::progress::SavePoint;
using pibwren::progress::SavePointPtr;

namespace {

// Builds the configuration text every rewind test starts from, one typed setting per line. The
// frame counts the tests wait for rest on these values; for example scroll_dir.speed 10 is why ten
// frames of scrolling move the camera target by 100.
std::string rewindConfig(const std::string& extra) {
    std::string text = "integer pib.game.fade_speed = 255\n"
                       "real pib.game.interpolation_speed = 0.5\n"
                       "real pib.game.eggcam.interpolation_speed = 1\n"
                       "real pib.game.level_start_zoom.duration = 0\n"
                       "integer pib.game.rewind_mode.skip_slots = 0\n"
                       "real pib.game.rewind_mode.skip_slot_timeout = 0.05\n"
                       "integer pib.game.rewind_mode.max_saveslots = 50\n"
                       "integer pib.game.scroll_return_timeout = 30\n"
                       "real pib.input.scroll_dir.speed = 10.0\n";
    // Seven layout lines for each of the four rewind buttons, with %s filled in as
    // pib.hud.<button>_button, all pointing at the 4 by 4 hud/button.png SetUp provides, so the
    // buttons load.
    for (const char* button : {"rewind_rewind", "rewind_forward", "rewind_cancel", "rewind_accept"})
        for (const char* line : {"string %s.image = \"hud/button.png\"", "integer %s.width = 4", "integer %s.height = 4",
                                 "string %s.alignment.horizontal = \"center\"",
                                 "string %s.alignment.vertical = \"bottom\"", "integer %s.position_offset.x = 0",
                                 "integer %s.position_offset.y = 0"}) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, line, (std::string("pib.hud.") + button + "_button").c_str());
            text += std::string(buffer) + "\n";
        }
    // extra goes last; useConfig passes the autosave line through it.
    return text + extra;
}

class RewindTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // A 4 by 4 image with every pixel 0xFFFFFFFF, stored under both hud/ and textures/hud/,
        // serves as every button image.
        const std::string png = qx::engine::renderer::testing::pngBytes(4, 4, std::vector<u32>(16, 0xFFFFFFFFu));
        files->addFile("hud/button.png", png);
        files->addFile("textures/hud/button.png", png);
    }
    void TearDown() override {
        // The driver, and with it the world, goes before the config hive is released; releasing it
        // makes the next test load its own config file.
        driver.reset();
        pibwren::utils::releaseConfigHive();
    }

    // Autosaves every `autosave` seconds (a long time: only the saves a test takes).
    void useConfig(f32 autosave) {
        // Writes the config as config/config.bcfg in the memory file system and releases any hive
        // already loaded, so the next config read picks up this file.
        tools::hive::Hive hive;
        std::string error;
        std::ostringstream extra;
        extra << "real pib.game.rewind_mode.autosave_timeout = " << autosave << "\n";
        ASSERT_TRUE(tools::hive::parseText(rewindConfig(extra.str()), hive, error)) << error;
        files->addFile("config/config.bcfg", tools::hive::encode(hive));
        pibwren::utils::releaseConfigHive();
    }

    // A 60 x 40 level with two eggs, two monsters, a switch brick and items.
    GameWorld& play(f32 autosave, s32 world = 5, const std::string& moreItems = "") {
        // The level is a 60 by 40 grid of '.' cells with attribute 0, encoded and stored as
        // tests/rewind.piblevel; world is the first LevelID field. EXPECT is used here because
        // gtest's ASSERT macros can only return from void functions.
        useConfig(autosave);
        std::string text = "piblevel\nsize 60 40\nobject hero 30 20\nobject egg 3 3\nobject egg 40 30\n"
                           "object monster 10 10 left\nobject monster 20 30 right\nobject brick 11 9\n"
                           "item bridgebuilder 2\nitem bubble 255\n" + moreItems + "attributes\nlegend . 0\n";
        for (s32 y = 0; y < 40; ++y)
            text.append(60, '.').append("\n");
        tools::level::LevelFile level;
        std::string error;
        EXPECT_TRUE(tools::level::parseText(text, level, error)) << error;
        files->addFile("tests/rewind.piblevel", tools::level::encode(level));
        driver = std::make_unique<HeadlessDriver>();
        // The driver waits up to 200 frames for the egg camera, one click leaves it, and it waits
        // up to 200 more for play; the world returned belongs to the driver and lives until driver
        // is reset.
        EXPECT_TRUE(driver->start(LevelID(world, 0, pibwren::levels::LEVEL_TEST, "tests/rewind")));
        EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_EGG_CAM, 200));
        driver->tap(&HeadlessDriver::Held::click);
        EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_PLAY, 200));
        return *driver->world;
    }

    // Holds the button for one frame; the next frame would already be play.
    void press(bool HeadlessDriver::Held::*button) {
        driver->held.*button = true;
        driver->step(1);
        driver->held.*button = false;
    }

    // count save points in place of any before, each followed by a stretch
    // of play (playOn) and that many frames; what each holds.
    std::vector<std::vector<u8>> savePoints(GameWorld& w, s32 count, s32 frames) {
        // Clearing first means slot k holds states[k] and nothing older. Each save is taken before
        // playOn(i), so the world ends one stretch of play past the newest slot and differs from
        // every slot.
        w.saveSlots.clear();
        std::vector<std::vector<u8>> states;
        for (s32 i = 1; i <= count; ++i) {
            w.appendSavePoint();
            states.push_back(w.saveSlots.back()->bytes());
            playOn(w, i);
            if (frames > 0)
                driver->step(frames);
        }
        return states;
    }

    static std::vector<u8> snapshot(GameWorld& w) {
        // Serialises the world into a SavePoint of its own, outside saveSlots, so the current
        // state can be compared with a slot's bytes without touching the history.
        auto point = std::make_shared<SavePoint>();
        w.saveState(point);
        return point->bytes();
    }

    // What a stretch of play changes: Pib moves, an egg is collected, an
    // item used, a monster walks, a crate is placed and a trap dug.
    static void playOn(GameWorld& w, s32 step) {
        // Each change grows with step, so no two stretches leave the same state. An egg goes while
        // any remains and a monster while more than one remains; monsters.sprites[0] must exist,
        // as play's level has two.
        w.hero->x += 32 * step;
        if (!w.eggs.sprites.empty()) {
            delete w.eggs.sprites.back();
            w.eggs.sprites.pop_back();
            --w.eggsLeft;
        }
        // Toggles bit 0x08 of attribute byte step, the same bit the ghost-trap test reads as dug
        // ground.
        w.level->attributes->data[size_t(step)] ^= 0x08;
        if (!w.items.sprites.empty())
            w.items.sprites[0]->count -= 1;
        w.selectedItem = step % 2;
        w.monsters.sprites[0]->x += 4 * step;
        if (w.monsters.sprites.size() > 1) {
            delete w.monsters.sprites.back();
            w.monsters.sprites.pop_back();
        }
        // A new crate is handed to the crates group on every call, so after any stretch of play
        // there is at least one, and the first test can expect none after the rewind.
        auto* crate = new pibwren::sprites::CrateSprite(&w);
        crate->x = 64 * step;
        w.crates.add(crate);
        // A ghost-trap entry at pixel (32 * step, 64) with no effect attached.
        w.ghostTraps[{32 * step, 64}] = nullptr;
        w.snowSpotTimeout = 0;
    }

    // The in-memory data file system that every level, config and image of the fixture is read
    // from.
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(RewindTest, RewindingReturnsTheLevelExactlyToTheSavePoint) {
    // With the long autosave timeout the one slot saved below is the whole history, so one step
    // back lands on it.
    GameWorld& w = play(1000.0f);
    ASSERT_TRUE(w.rewindButton && w.rewindAcceptButton) << "the rewind buttons load";
    driver->step(20);
    w.appendSavePoint();
    const std::vector<u8> saved = w.saveSlots.back()->bytes();
    const s32 heroX = w.hero->x, monsterX = w.monsters.sprites[0]->x, itemCount = w.items.sprites[0]->count;

    playOn(w, 3);
    driver->step(10);
    // ASSERT_NE shows playOn changed something the save point holds, so the equality after the
    // rewind proves a restore.
    ASSERT_NE(snapshot(w), saved);

    driver->tap(&HeadlessDriver::Held::rewindEnter);
    EXPECT_EQ(w.state, GameWorld::STATE_REWIND);
    EXPECT_TRUE(w.rewindEffect->isEnabled());
    driver->step(10); // one step back to the save point
    // rewindSlot has reached rewindTargetSlot: the slide back is over.
    EXPECT_EQ(w.rewindSlot, w.rewindTargetSlot);
    press(&HeadlessDriver::Held::use);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
    EXPECT_FALSE(w.rewindEffect->isEnabled());

    // The field checks after this spell out parts of the byte comparison: the egg, monster and
    // crate that playOn removed or added are as saved.
    EXPECT_EQ(snapshot(w), saved) << "everything a save point holds is as it was";
    EXPECT_EQ(w.hero->x, heroX);
    EXPECT_EQ(w.eggs.sprites.size(), 2u);
    EXPECT_EQ(w.eggsLeft, 2);
    EXPECT_EQ(w.monsters.sprites.size(), 2u);
    EXPECT_EQ(w.monsters.sprites[0]->x, monsterX);
    EXPECT_EQ(w.crates.sprites.size(), 0u);
    EXPECT_EQ(w.items.sprites[0]->count, itemCount);
    EXPECT_EQ(w.saveSlots.back()->bytes(), saved) << "the history ends at the accepted slot";
}

// The item bar after a rewind: each icon's badge shows its saved count and
// the saved item is highlighted again, with Pib holding it.
TEST_F(RewindTest, RewindingRestoresTheItemBarAsTheSavePointHadIt) {
    GameWorld& w = play(1000.0f, 4, "item bubzooka 3\n"); // the bar: bridge, teleport, bubzooka, switch, crate, bubble
    using pibwren::sprites::ItemSprite;
    ItemSprite& bridge = *w.items.sprites[0];
    ItemSprite& bubzooka = *w.items.sprites[2];
    ItemSprite& bubble = *w.items.sprites[5];
    ASSERT_EQ(bubzooka.type, pibwren::sprites::ITEM_BUBZOOKA);
    // Taps next until the bubzooka, third on the bar, is selected; Pib's itemSet then reads 2.
    while (w.getSelectedItemSprite() != &bubzooka)
        driver->tap(&HeadlessDriver::Held::next);
    EXPECT_EQ(w.hero->itemSet, 2);
    w.appendSavePoint();

    // previous lands on the bridge, as the ASSERT requires; both counts then drop by one, the
    // bridge's from 2 to 1.
    driver->tap(&HeadlessDriver::Held::previous);
    ASSERT_EQ(w.getSelectedItemSprite(), &bridge);
    bridge.decrementCount();
    bubzooka.decrementCount();
    EXPECT_EQ(bridge.countBadge.getNumber(), 1);
    EXPECT_EQ(w.hero->itemSet, 0);

    driver->tap(&HeadlessDriver::Held::rewindEnter);
    driver->step(10);
    press(&HeadlessDriver::Held::use);
    ASSERT_EQ(w.state, GameWorld::STATE_PLAY);
    // After accepting, the badges show the saved counts: 2 and 3, from the level's item lines.
    EXPECT_EQ(bridge.countBadge.getNumber(), 2);
    EXPECT_EQ(bubzooka.countBadge.getNumber(), 3);
    EXPECT_EQ(bubble.countBadge.getNumber(), 0) << "an unlimited count shows 0";
    EXPECT_EQ(bubzooka.selectionFrame, ItemSprite::FRAME_SELECTED);
    EXPECT_EQ(bridge.selectionFrame, ItemSprite::FRAME_NONE);
    EXPECT_EQ(w.hero->itemSet, 2) << "Pib holds the bubzooka again";
}

// In rewind mode the player may look around the level as in play; the
// camera returns to Pib when the scroll hold runs out.
TEST_F(RewindTest, RewindModeLetsThePlayerScrollAway) {
    GameWorld& w = play(1000.0f);
    driver->step(30);
    driver->tap(&HeadlessDriver::Held::rewindEnter);
    ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
    // The camera target while it follows Pib, the value it must come back to.
    const f32 onPib = w.cameraTarget.x;
    driver->held.scrollModifier = driver->held.scrollRight = true;
    driver->step(10);
    driver->held.scrollModifier = driver->held.scrollRight = false;
    driver->step(10);
    // Ten frames at scroll_dir.speed 10 move the target 100 to the right, and it holds there
    // through ten idle frames.
    EXPECT_FLOAT_EQ(w.cameraTarget.x, onPib + 100.0f) << "ten frames of scrolling, kept";
    driver->step(30);
    // Within the next 30 frames the scroll hold ends and the target is back on Pib, with the game
    // still in rewind mode.
    EXPECT_FLOAT_EQ(w.cameraTarget.x, onPib);
    EXPECT_EQ(w.state, GameWorld::STATE_REWIND);
}

// Entering and leaving rewind mode flash at the middle of the screen, where
// the camera keeps Pib.
TEST_F(RewindTest, TheRewindFlashGoesOffAtTheMiddleOfTheScreen) {
    namespace particles = qx::engine::particles;
    // A rewind_flash trigger with one single-particle emitter on an 8 by 8 texture is written as a
    // trigger file for the game to load. A particle manager is created for the test, since the
    // flashes are looked up in it.
    files->addFile("textures/fx/dot.png", qx::engine::renderer::testing::pngBytes(8, 8, std::vector<u32>(64, ~0u)));
    particles::EmitterSettings emitter;
    emitter.maxParticles = 1;
    emitter.textureFile = "fx/dot.png";
    std::string bytes;
    ASSERT_TRUE(tools::trigger::writeTriggerBinary({"rewind_flash", 100, {emitter}}, bytes));
    files->addFile("fx/particles/effects/rewind_flash.trigger", bytes);
    particles::useTextureFiles = true;
    particles::ParticleManager::createInstance(0);
    {
        // The inner block ends with driver.reset() so the world is destroyed before the particle
        // manager it used.
        GameWorld& w = play(1000.0f);
        driver->step(30);
        // Counts the live rewind_flash triggers and checks that each one's first emitter sits
        // within one pixel of Pib's centre, 32 right of and 32 below his top-left pixel; the
        // emitter's y grows upward, hence -at.y.
        auto flashesOverPib = [&] {
            s32 found = 0;
            for (particles::ParticleTrigger* t : particles::ParticleManager::getInstance()->getTriggers())
                if (t->getEventName() == "rewind_flash") {
                    const qx::math::Vector3 at = t->getEmitters()[0]->getOrigin();
                    EXPECT_NEAR(at.x, f32(w.hero->x + 32), 1.0f);
                    EXPECT_NEAR(-at.y, f32(w.hero->y + 32), 1.0f);
                    ++found;
                }
            return found;
        };
        driver->tap(&HeadlessDriver::Held::rewindEnter);
        ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
        EXPECT_EQ(flashesOverPib(), 1) << "entering";
        driver->step(10);
        press(&HeadlessDriver::Held::use);
        ASSERT_EQ(w.state, GameWorld::STATE_PLAY);
        // At least one rather than exactly one: the flash from entering may still be alive beside
        // the one from accepting.
        EXPECT_GE(flashesOverPib(), 1) << "accepting";
        driver.reset();
    }
    // The texture flag is set back and the manager destroyed, so later tests start without them.
    particles::useTextureFiles = false;
    particles::ParticleManager::destroyInstance();
}

TEST_F(RewindTest, StepsBackAndForwardAcrossSeveralSavePoints) {
    GameWorld& w = play(1000.0f);
    driver->step(10);
    // Without the save taken as play began.
    const std::vector<std::vector<u8>> states = savePoints(w, 4, 2);
    w.enterRewindMode(false); // slot 4 is the moment of entering
    // Entering appends the current moment as a fifth slot behind the four from savePoints.
    ASSERT_EQ(w.saveSlots.size(), 5u);
    const std::vector<u8> entered = w.saveSlots.back()->bytes();

    // Forty frames of holding left is far more than the four steps back to slot 0.
    driver->held.left = true;
    driver->step(40); // held back: one slot per step to the oldest
    driver->held.left = false;
    driver->step(2);
    EXPECT_EQ(w.rewindSlot, 0);
    EXPECT_EQ(snapshot(w), states[0]);

    // A two-frame hold of right starts one step forward; ten more frames let the slide to slot 1
    // finish.
    driver->held.right = true;
    driver->step(2);
    driver->held.right = false;
    driver->step(10);
    EXPECT_EQ(w.rewindSlot, 1);
    EXPECT_EQ(snapshot(w), states[1]);

    // Cancel: back to the newest moment, history as before entering.
    press(&HeadlessDriver::Held::cancel);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
    EXPECT_EQ(snapshot(w), entered);
    // Cancel drops the slot added on entering: four slots, as before entering.
    EXPECT_EQ(w.saveSlots.size(), 4u);
    EXPECT_FALSE(w.input.menuOpen.pressed) << "the same press does not open the pause menu";
}

// R tapped, then Return (use), Space (use) or Escape (cancel) while the
// picture still slides back: the press is kept and done when the slide ends.
TEST_F(RewindTest, AKeepOrLeavePressedDuringTheSlideIsDoneWhenItEnds) {
    const struct {
        const char* name;
        bool HeadlessDriver::Held::*button;
        bool keeps; // keeps the moment slid to, else leaves rewind unchanged
    } cases[] = {
        {"use keeps the moment", &HeadlessDriver::Held::use, true},
        {"cancel leaves it unchanged", &HeadlessDriver::Held::cancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.reset(); // one renderer at a time
        // Each case starts a fresh level and a three-slot history, enters rewind by holding
        // rewindEnter for three frames, and waits up to 60 frames for a slide to begin.
        GameWorld& w = play(1000.0f);
        driver->step(10);
        const std::vector<std::vector<u8>> states = savePoints(w, 3, 2);
        const std::vector<u8> now = snapshot(w);

        driver->held.rewindEnter = true;
        driver->step(3);
        driver->held.rewindEnter = false;
        ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
        for (s32 i = 0; i < 60 && w.rewindTargetSlot == w.rewindSlot; ++i)
            driver->step(1);
        ASSERT_NE(w.rewindTargetSlot, w.rewindSlot) << "a slide is under way";
        // The slot the slide is heading for; a kept press must land on it.
        const s32 target = w.rewindTargetSlot;
        press(c.button);
        EXPECT_EQ(w.state, GameWorld::STATE_REWIND) << "the slide goes on";
        driver->step(1);
        // Up to 120 frames for the slide to end and the kept press to take effect.
        for (s32 i = 0; i < 120 && w.state == GameWorld::STATE_REWIND; ++i)
            driver->step(1);
        ASSERT_EQ(w.state, GameWorld::STATE_PLAY) << "the press was not lost";
        if (c.keeps) {
            EXPECT_EQ(snapshot(w), states[size_t(target)]);
            // Accepting slot target cuts the history after it: target + 1 slots remain.
            EXPECT_EQ(w.saveSlots.size(), size_t(target + 1));
        } else {
            EXPECT_EQ(snapshot(w), now);
            // Cancel restores the moment of entering and the three slots savePoints made.
            EXPECT_EQ(w.saveSlots.size(), 3u);
        }
        EXPECT_FALSE(w.rewindEffect->isEnabled());
    }
}

TEST_F(RewindTest, AcceptingOnTheNewestSlotKeepsTheHistoryAsBefore) {
    GameWorld& w = play(1000.0f);
    // One save, plus the moment of entering that enterRewindMode appends, gives two slots;
    // accepting while still on that newest slot drops it and leaves the one save.
    w.appendSavePoint();
    w.enterRewindMode(false);
    EXPECT_EQ(w.saveSlots.size(), 2u);
    w.rewindTargetSlot = w.rewindSlot; // stay on the newest
    w.acceptRewind();
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
    EXPECT_EQ(w.saveSlots.size(), 1u);
}

TEST_F(RewindTest, RewindFromGameOverUndoesTheDeath) {
    GameWorld& w = play(1000.0f);
    // With 0 frames each slot is followed only by playOn, so the three states differ by playOn
    // alone.
    const std::vector<std::vector<u8>> states = savePoints(w, 3, 0);
    w.rewindEnabled = false; // Pib died
    w.hero->x = 5;
    w.showGameOver();
    ASSERT_EQ(w.state, GameWorld::STATE_GAME_OVER);

    // enterRewindMode(false) is refused while game over is up; true, the flag the menu passes,
    // lets it in.
    w.enterRewindMode(false);
    EXPECT_EQ(w.state, GameWorld::STATE_GAME_OVER) << "not without the menu's say";
    w.enterRewindMode(true);
    EXPECT_EQ(w.state, GameWorld::STATE_REWIND);
    EXPECT_TRUE(w.rewindFromGameOver);
    EXPECT_EQ(w.saveSlots.size(), 3u) << "no save point of the dead Pib";
    // Ten frames later slot 1 is shown, the history is already cut behind it, and the game-over
    // flag is cleared.
    driver->step(10);
    EXPECT_EQ(w.rewindSlot, 1);
    EXPECT_EQ(w.saveSlots.size(), 2u) << "the history is cut at the slot shown";
    EXPECT_FALSE(w.rewindFromGameOver);
    press(&HeadlessDriver::Held::use);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
    // Accepting restores the slot shown, from before Pib was moved to x = 5.
    EXPECT_EQ(snapshot(w), states[1]);
}

TEST_F(RewindTest, RebuiltMonstersGiveTheirOldEffectsBackToTheParticleManager) {
    files->addFile("textures/fx/dot.png", qx::engine::renderer::testing::pngBytes(8, 8, std::vector<u32>(64, ~0u)));
    // Two trigger files, monster_frozen and monster_splash, are placed under
    // fx/particles/effects/forestfalls/, where world 1's monsters are expected to load them.
    for (const char* name : {"monster_frozen", "monster_splash"}) {
        qx::engine::particles::EmitterSettings emitter;
        emitter.maxParticles = 1;
        emitter.textureFile = "fx/dot.png";
        qx::engine::particles::TriggerData data{name, 100, {emitter}};
        std::string bytes;
        ASSERT_TRUE(tools::trigger::writeTriggerBinary(data, bytes));
        files->addFile(std::string("fx/particles/effects/forestfalls/") + name + ".trigger", bytes);
    }
    {
        GameWorld& w = play(1000.0f, 1); // the forest's monsters carry frost and splash effects
        auto* particles = qx::engine::particles::ParticleManager::getInstance();
        ASSERT_FALSE(w.monsters.sprites.empty());
        // Monsters that have no frozen trigger yet are made to create their particles, so the save
        // holds monsters with effects.
        for (auto* monster : w.monsters.sprites)
            if (!monster->frozenTrigger)
                monster->createParticles();
        ASSERT_TRUE(w.monsters.sprites[0]->frozenTrigger);
        w.appendSavePoint();
        const size_t before = particles->getTriggers().size();
        // Loading the same save three times rebuilds the monsters each time; an unchanged trigger
        // count shows each rebuild hands the old monsters' effects back to the manager.
        for (s32 i = 0; i < 3; ++i)
            w.loadState(w.saveSlots.back());
        EXPECT_EQ(particles->getTriggers().size(), before) << "no effect is left without its monster";
        // The first monster's current frozenTrigger is one the manager still holds.
        EXPECT_TRUE(particles->containsTrigger(w.monsters.sprites[0]->frozenTrigger));
        driver.reset();
    }
}

TEST_F(RewindTest, AnEmptyHistoryLeavesTheGameOverMenuStanding) {
    GameWorld& w = play(1000.0f);
    ASSERT_TRUE(w.saveSlots.empty());
    w.rewindEnabled = false;
    w.showGameOver();
    // With no save point, entering from the menu leaves the game-over state and menu up and the
    // rewind effect off, also five frames later.
    w.enterRewindMode(true);
    EXPECT_EQ(w.state, GameWorld::STATE_GAME_OVER);
    EXPECT_EQ(w.inGameMenus->active, InGameMenus::GAME_OVER);
    EXPECT_FALSE(w.rewindEffect->isEnabled());
    driver->step(5);
    EXPECT_EQ(w.state, GameWorld::STATE_GAME_OVER);
    // Stepping and accepting with nothing to show restore nothing.
    w.rewindBack();
    w.acceptRewind();
    EXPECT_TRUE(w.saveSlots.empty());
}

TEST_F(RewindTest, WithoutRewindAllowedNothingHappensAndPlayTakesNoSaveWhileIdle) {
    GameWorld& w = play(0.1f);
    w.rewindEnabled = false;
    // With rewindEnabled false a rewindEnter tap leaves the game in play.
    driver->tap(&HeadlessDriver::Held::rewindEnter);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
    // Waits up to 600 frames for Pib to stop being busy before the history is cleared and watched
    // for 30 frames.
    for (s32 i = 0; i < 600 && w.hero->isBusy(); ++i)
        driver->step(1);
    ASSERT_FALSE(w.hero->isBusy()) << "Pib stands idle";
    w.saveSlots.clear();
    driver->step(30);
    EXPECT_TRUE(w.saveSlots.empty());
}

TEST(RewindSampleLevelTest, TheLargestSampleLevelsSavePointHoldsEverything) {
    pibwren::utils::initPaths();
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    // Loads the build's data folder into the memory file system and names its largest sample
    // level, empty if there is none.
    const std::string largest = qx::test::loadDataFolder(*files, QX_BINARY_DIR "/data");
    ASSERT_FALSE(largest.empty()) << "no sample level in the data folder";
    pibwren::utils::releaseConfigHive();
    {
        HeadlessDriver driver;
        // The level is placed as the first lab level and started, and setState then puts the world
        // straight into play.
        ASSERT_TRUE(driver.start(qx::test::placeAsFirstLabLevel(*files, largest)));
        GameWorld& w = *driver.world;
        w.setState(GameWorld::STATE_PLAY);
        driver.step(5);
        auto point = std::make_shared<SavePoint>();
        w.saveState(point);
        const std::vector<u8> saved = point->bytes();
        // Far past the old fixed room: the level's bytes alone fill most of it.
        EXPECT_GT(saved.size(), 3u * size_t(w.level->width * w.level->height));

        // Zeroing the attribute layer and every tile layer and moving Pib means the load must
        // restore all of them for the resave to match byte for byte.
        std::fill(w.level->attributes->data.begin(), w.level->attributes->data.end(), 0);
        for (auto& layer : w.level->tileLayers)
            std::fill(layer->data.begin(), layer->data.end(), 0);
        w.hero->x += 96;
        w.loadState(point);
        auto again = std::make_shared<SavePoint>();
        w.saveState(again);
        EXPECT_EQ(again->bytes(), saved) << "the last block reads back as well as the first";
    }
    pibwren::utils::releaseConfigHive();
}

} // namespace

namespace {

// The particles of the dug traps' effects that are alive.
s32 trapGlowParticles() {
    s32 count = 0;
    // Sums over every trigger in the manager, so glow from any ghost_trap effect counts, whether
    // or not its trap still exists.
    for (const auto* trigger : qx::engine::particles::ParticleManager::getInstance()->getTriggers())
        if (trigger->getEventName() == "ghost_trap")
            for (const auto* emitter : trigger->getEmitters())
                count += emitter->getParticleCount();
    return count;
}

// The castle's ghost-trap lesson, as shipped: Pib digs a trap where he
// starts. A rewind held back past the dig or a restart takes it away, and
// nothing of its glow stays on the floor, in rewind mode or after. Rewind
// mode left by cancel keeps the trap, with one effect per cell and none
// left over from the moments it passed.
TEST(RewindShippedLevelTest, ATrapTakenAwayLeavesNoGlowBehind) {
    // The shipped level's source is compiled from the source tree and its LevelID derived from its
    // path; each case then plays it with fresh services.
    const std::string source = "maps/CreepyCastle/02a_CreepyCastle_learn_ghosttrap";
    std::string text, compiled, error;
    ASSERT_TRUE(tools::readFile(QX_SOURCE_DIR "/data/" + source + ".level", text));
    ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
    LevelID id;
    ASSERT_TRUE(tools::level::levelIdFromPath(source + ".level", id));
    const s32 trapX = 1 * 32, trapY = 6 * 32; // the top-left cell of the trap dug under Pib's start

    enum Undo { REWIND_PAST_THE_DIG, REWIND_CANCELLED, RESTART };
    const struct {
        const char* name;
        Undo undo;
        bool trapStays;
    } cases[] = {
        {"rewound past the dig", REWIND_PAST_THE_DIG, false},
        {"rewind mode left by cancel", REWIND_CANCELLED, true},
        {"restarted", RESTART, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
        ASSERT_TRUE(services.loaded()) << "build the data target";
        // Places the compiled level, with the _shoebox.xml kept beside its source, under the
        // derived id.
        services.placeLevel(id, compiled, QX_SOURCE_DIR "/data/" + source + "_shoebox.xml");
        auto driver = services.start(id, error);
        ASSERT_TRUE(driver) << error;
        GameWorld& w = *driver->world;
        tools::level::SolutionPlayer player(*driver);
        // After wait 40 and select ghosttrap, the trap item must still have its two uses.
        ASSERT_TRUE(player.play("wait 40\nselect ghosttrap\n", error)) << error;
        auto trapsLeft = [&w] { return w.findItem(pibwren::sprites::ITEM_GHOST_TRAP)->count; };
        ASSERT_EQ(trapsLeft(), 2);
        // The history is cut to one slot taken now, so rewinding to slot 0 lands before the dig.
        w.saveSlots.clear();
        w.appendSavePoint(); // the oldest moment: before the dig
        ASSERT_TRUE(player.play("key use\nwait 90\n", error)) << error;
        ASSERT_NE(w.getAttribute(trapX, trapY) & 0x08, 0) << "dug";
        // The dig leaves four ghostTraps entries, live glow particles and one use of the item
        // spent.
        ASSERT_EQ(w.ghostTraps.size(), 4u);
        ASSERT_GT(trapGlowParticles(), 0);
        ASSERT_EQ(trapsLeft(), 1);

        // A restart rather than a rewind; up to 600 frames for the level to reach its egg camera
        // again.
        if (c.undo == RESTART) {
            w.requestRestart(false);
            ASSERT_TRUE(driver->stepUntilState(GameWorld::STATE_EGG_CAM, 600)) << "the level starts again";
        } else {
            // R held back to the oldest moment, or tapped.
            driver->enterRewind(c.undo == REWIND_PAST_THE_DIG);
            ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
            // Held back, the rewind must reach slot 0, and the glow must already be gone while
            // rewind mode is still on.
            if (!c.trapStays) {
                ASSERT_EQ(w.rewindSlot, 0);
                EXPECT_EQ(trapGlowParticles(), 0) << "none in rewind mode";
            }
            // Cancel leaves rewind with the dug trap in place; use accepts slot 0, from before the
            // dig.
            driver->tap(c.trapStays ? &HeadlessDriver::Held::cancel : &HeadlessDriver::Held::use);
            ASSERT_EQ(w.state, GameWorld::STATE_PLAY);
        }
        driver->step(1);
        const auto* effects = qx::engine::particles::ParticleManager::getInstance();
        s32 trapEffects = 0;
        // Counts ghost_trap triggers: 4 after cancel, one per trap cell, and none once the trap is
        // taken away.
        for (const auto* trigger : effects->getTriggers())
            trapEffects += trigger->getEventName() == "ghost_trap";
        if (c.trapStays) {
            EXPECT_NE(w.getAttribute(trapX, trapY) & 0x08, 0);
            EXPECT_EQ(trapEffects, 4) << "one effect per cell, the ones before gone";
            EXPECT_GT(trapGlowParticles(), 0);
            EXPECT_EQ(trapsLeft(), 1);
        } else {
            EXPECT_EQ(w.getAttribute(trapX, trapY) & 0x08, 0);
            EXPECT_TRUE(w.ghostTraps.empty());
            EXPECT_EQ(trapEffects, 0);
            EXPECT_EQ(trapGlowParticles(), 0) << "no glow where no trap is";
            EXPECT_EQ(trapsLeft(), 2);
        }
    }
}

} // namespace
