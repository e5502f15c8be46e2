#pragma once
// Small fixture levels for the item rules and the gameplay step, run by the
// headless driver: a grid of attribute characters with four tile layers,
// the item icons' animation sets and the can't-place effect in a memory
// data file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tools/anim/AnimFile.h"
#include "tools/formats/HiveFormat.h"
#include "tools/level/LevelFile.h"
#include "tools/trigger/TriggerWriter.h"

namespace pibwren::game::testing {

using pibwren::levels::LevelID;
using pibwren::sprites::ItemSprite;
namespace particles = qx::engine::particles;

class LevelPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        std::string error;
        useConfig("");
        files->addFile("textures/fx/dot.png", qx::engine::renderer::testing::pngBytes(8, 8, std::vector<u32>(64, ~0u)));
        particles::EmitterSettings emitter;
        emitter.maxParticles = emitter.emissionParticles = 1;
        emitter.lifeMin = emitter.lifeMax = 100.0f;
        emitter.textureFile = "fx/dot.png";
        std::string bytes;
        ASSERT_TRUE(tools::trigger::writeTriggerBinary({"item_cantplace", 100, {emitter}}, bytes));
        files->addFile("fx/particles/effects/item_cantplace.trigger", bytes);
        // Every icon: 40 x 40 frames; using and refusing last 9 ticks, moving in 4 frames of 10 pixels up.
        std::string anim = "anim\nbase \"\"\n";
        for (const char* name : {"item_hidden", "item_idle", "item_unavailable_idle", "item_locked_idle"})
            anim += std::string("animation \"") + name + "\"\n  size 40 40\n  loop 0\n  frame 10 cell 0\n";
        for (const char* name : {"item_active", "item_notusable"})
            anim += std::string("animation \"") + name + "\"\n  size 40 40\n  frames 3 cells 1-3\n";
        for (const char* kind : {"item_movein", "item_unavailable_movein", "item_locked_movein"})
            for (s32 v = 1; v <= 6; ++v)
                anim += std::string("animation \"") + kind + std::to_string(v) +
                        "\"\n  size 40 40\n  frames 2 cells 0-3 move 0 -10\n";
        tools::anim::AnimFile set;
        ASSERT_TRUE(tools::anim::parseText(anim, set, error)) << error;
        for (const char* name : {"look", "bubble", "cratecreator", "brickswitch", "bridgebuilder", "teleport",
                                 "freezegun", "ghosttrap", "sucker", "showercurtain"})
            files->addFile(std::string("animdata/misc/items/") + name + ".anim", tools::anim::encode(set));
    }
    void TearDown() override {
        driver.reset();
        pibwren::utils::releaseConfigHive();
    }

    // A standard level of world 1 from its grid rows ('.' open, '#' solid, 'H' ladder, '^' hazard,
    // 'e' an egg's cell, 't' a dug trap, 'x' an egg's cell with a trap) with the hero's cell, four tile layers and the extra statements.
    GameWorld& start(const std::vector<std::string>& rows, s32 hx, s32 hy, const std::string& extra, s32 world = 1,
                     const std::string& config = "") {
        const size_t w = rows[0].size(), h = rows.size();
        std::string text = "piblevel\nsize " + std::to_string(w) + " " + std::to_string(h) + "\nobject hero " +
                           std::to_string(hx) + " " + std::to_string(hy) + "\n" + extra +
                           "attributes\nlegend . 0 # 1 H 2 ^ 3 e 4 t 9 x 12\n";
        for (const std::string& row : rows)
            text += row + "\n";
        for (s32 layer = 0; layer < 4; ++layer) {
            text += "layer \"Test/tiles\"\nlegend . 0 g 5\n";
            for (const std::string& row : rows) {
                std::string tiles = row;
                for (char& c : tiles)
                    c = c == '.' ? '.' : 'g';
                text += tiles + "\n";
            }
        }
        tools::level::LevelFile level;
        std::string error;
        EXPECT_TRUE(tools::level::parseText(text, level, error)) << error;
        // A standard level as shipped (compressed): finishing a test level would quit instead.
        const LevelID id(world, 1, pibwren::levels::LEVEL_STANDARD, "");
        files->addFile(pibwren::levels::getLevelPath(id) + ".piblevel", tools::level::pack(tools::level::encode(level)));
        if (!config.empty())
            useConfig(config);
        driver.reset();
        driver = std::make_unique<HeadlessDriver>(880, 660);
        EXPECT_TRUE(driver->start(id));
        GameWorld& w_ = *driver->world;
        w_.setState(GameWorld::STATE_PLAY);
        // A level without eggs would end at once: one is left to find.
        if (w_.eggsLeft == 0)
            w_.eggsLeft = 1;
        return w_;
    }

    // Selects the item of that kind, puts Pib at the pixel position in the
    // state and runs the item rules of a frame in which use is pressed (Pib
    // himself does not move: his answer to a request is his own business).
    ItemSprite& use(s32 type, s32 x, s32 y, s32 state) {
        GameWorld& w = *driver->world;
        for (size_t i = 0; i < w.items.sprites.size(); ++i)
            if (w.items.sprites[i]->type == type)
                w.selectedItem = s32(i);
        w.selectItem();
        w.hero->x = x;
        w.hero->y = y;
        w.hero->state = state;
        press(w.input.use);
        return *w.getSelectedItemSprite();
    }
    // The item rules of one frame in which the button went down.
    void press(qx::input::Button& button) {
        GameWorld& w = *driver->world;
        button = qx::input::Button(true);
        w.handleItemInput();
        w.useSelectedItem();
        button.update(false);
    }

    std::string row(s32 r) const {
        const auto* layer = driver->world->level->getAttributeLayer();
        std::string out;
        for (s32 c = 0; c < layer->width; ++c) {
            const u8 v = layer->get(c, r);
            out += v == 0 ? '.' : v == 1 ? '#' : v == 2 ? 'H' : v == 3 ? '^' : v == 9 ? 't' : '?';
        }
        return out;
    }

    // The can't-place marks shown so far, as cell centres in level pixels.
    static std::vector<std::pair<s32, s32>> marks() {
        std::vector<std::pair<s32, s32>> out;
        for (particles::ParticleTrigger* t : particles::ParticleManager::getInstance()->getTriggers())
            if (t->getEventName() == "item_cantplace") {
                const qx::math::Vector3 o = t->getEmitters()[0]->getOrigin();
                out.emplace_back(s32(o.x), s32(-o.y));
            }
        return out;
    }

    // Every animation set the game ships, compiled from its source.
    void addShippedAnimationSets() {
        const std::filesystem::path root = std::filesystem::path(QX_SOURCE_DIR) / "data";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "animdata")) {
            if (entry.path().extension() != ".animset")
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            tools::anim::AnimFile file;
            std::string error;
            ASSERT_TRUE(tools::anim::parseText(text, file, error)) << entry.path() << ": " << error;
            const std::string rel = std::filesystem::relative(entry.path(), root).generic_string();
            files->addFile(rel.substr(0, rel.size() - 8) + ".anim", tools::anim::encode(file));
        }
        // As the build does, Pib's sets for the sucker, the freeze guns and the goggles are his basic set.
        const std::string pib = "animdata/sprites/pibwren/pibwren_";
        const std::string basic = files->contents(pib + "basic.anim");
        ASSERT_FALSE(basic.empty());
        for (const char* set : {"sucker", "freeze", "basic_goggles", "freeze_goggles"})
            files->addFile(pib + set + ".anim", basic);
    }

    void useConfig(const std::string& extra) {
        tools::hive::Hive hive;
        std::string error;
        ASSERT_TRUE(tools::hive::parseText("integer pib.game.fade_speed = 16\n" + extra, hive, error)) << error;
        files->addFile("config/config.bcfg", tools::hive::encode(hive));
        pibwren::utils::releaseConfigHive();
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    std::unique_ptr<HeadlessDriver> driver;
};

} // namespace pibwren::game::testing
