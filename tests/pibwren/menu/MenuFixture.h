/*
 * Provides a gtest base fixture for menu tests. SetUp builds the engine pieces in a fixed order,
 * and TearDown undoes them in reverse. Tests drive a menu through frame, which writes flags into
 * the shared ScriptedDevice, lets the controller poll it and then steps the menu; pointAt sets the
 * cursor that later polls report, and settle repeats empty frames. writeHive and writeSlides can
 * also be called mid-test, since each drops the cached hive or animation data after writing its
 * file.
 */
#pragma once
// A headless menu set-up: a null renderer of 880 × 660, the data file system
// in memory with a configuration hive, the three menu images and a small
// "misc/menu.anim", the animation cache, and an input controller driven by a
// scripted device that the menus read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pibwren/input/InputController.h"
#include "pibwren/menu/Menu.h"
#include "pibwren/menu/MenuImages.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "tests/qx/engine/glyph/GlyphFixture.h"
#include "tools/anim/AnimFile.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/HiveFormat.h"

namespace pibwren::menu::test {

// The flags and pointer the controller sees in the next frame.
struct ScriptedDevice : input::InputInterface {
    u32 flags = 0;
    // The cursor starts at (-100, -100) and hidden, so before pointAt it lies outside the 880 ×
    // 660 screen.
    s32 x = -100, y = -100;
    bool shown = false;
    bool isAvailable() override { return true; }
    // Reports whatever the fields hold at poll time and never resets them, so a flag lasts only
    // until frame writes new flags.
    u32 poll(input::PibCursor& cursor) override {
        cursor.x = x;
        cursor.y = y;
        cursor.visible = shown;
        return flags;
    }
    void setEnabled(bool) override {}
};

// One "type key = value" entry per line; the image sizes match the sheets added in SetUp (16×16,
// 100×20, 200×30).
constexpr const char* kHive = R"(integer pib.menu.anim_stagger = 2
integer pib.menu.text_block_spacing = 30
integer pib.menu.back_button_pos.x = 10
integer pib.menu.back_button_pos.y = 12
integer pib.menu.header.position_y = 20
integer pib.menu.header.glyphset.use_large_if_screen_taller_than = 900
string pib.menu.header.glyphset.normal.glyphset = "smallheader"
integer pib.menu.header.glyphset.normal.text_offset.y = 4
integer pib.menu.text.normal.text_color.a = 200
integer pib.menu.text.normal.shadow_color.a = 100
integer pib.menu.text.normal.shadow_offset.x = 1
integer pib.menu.text.normal.shadow_offset.y = 2
integer pib.menu.text.selected.text_color.r = 255
integer pib.menu.text.selected.text_color.a = 255
integer pib.menu.text.disabled.text_color.b = 99
integer pib.menu.text.disabled.text_color.a = 255
string pib.menu.images.back_button.filename = "menu/back.png"
integer pib.menu.images.back_button.width = 16
integer pib.menu.images.back_button.height = 16
string pib.menu.images.generic_button.filename = "menu/button.png"
integer pib.menu.images.generic_button.width = 100
integer pib.menu.images.generic_button.height = 20
string pib.menu.images.header.filename = "menu/header.png"
integer pib.menu.images.header.width = 200
integer pib.menu.images.header.height = 30
)";

class MenuFixture : public qx::engine::glyph::testing::GlyphTest {
protected:
    static constexpr s32 SCREEN_W = 880, SCREEN_H = 660;

    void SetUp() override {
        GlyphTest::SetUp();
        utils::initPaths();
        // Releasing first keeps a hive cached by an earlier test from being reused.
        utils::releaseConfigHive();
        start(SCREEN_W, SCREEN_H);
        writeHive(kHive);
        // Each image path is the hive's filename under "textures/".
        addImage("textures/menu/back.png", "sheet 16 16 3 1\n");
        addImage("textures/menu/button.png", "sheet 100 20 1 3\n");
        addImage("textures/menu/header.png", "sheet 200 30 1 1\n");
        loadMenuImages();
        // writeSlides clears only a cache it finds through getInstance, and the cache is created
        // on the next line.
        writeSlides(false);
        sprites::AnimationCache::create();
        controller = std::make_unique<input::InputController>();
        script = std::make_shared<ScriptedDevice>();
        controller->addDevice(script);
        // The menus get a raw pointer while the fixture owns the controller; TearDown clears that
        // pointer before resetting the controller, so it never dangles.
        setMenuInputController(controller.get());
    }
    void TearDown() override {
        setMenuInputController(nullptr);
        controller.reset();
        sprites::AnimationCache::destroy();
        freeMenuImages();
        utils::releaseConfigHive();
        GlyphTest::TearDown();
    }
    void writeHive(const std::string& text) {
        ::tools::hive::Hive hive;
        std::string error;
        // A failed ASSERT here returns only from this helper, so the calling test keeps running.
        ASSERT_TRUE(::tools::hive::parseText(text, hive, error)) << error;
        files->addFile("config/config.bcfg", ::tools::hive::encode(hive));
        // Releasing after writing makes the next configuration read load this file.
        utils::releaseConfigHive();
    }
    void addImage(const std::string& path, const std::string& description) {
        ::tools::art::Sheet sheet;
        ::tools::art::Image image;
        std::string error;
        // render runs only if parse succeeds, so error holds the message of whichever step failed.
        ASSERT_TRUE(::tools::art::parse(description, sheet, error) && ::tools::art::render(sheet, image, error))
            << error;
        files->addFile(path, ::tools::art::encodePng(image));
    }
    // Each slide moves 3 frames of 1 tick: in by +10, +20, +30 along its
    // axis towards the place, out by the same away from it.
    void writeSlides(bool loop) {
        ::tools::anim::AnimFile file;
        const struct {
            const char* name;
            s16 dx, dy;
        } slides[] = {{"fromleft", 1, 0}, {"fromright", -1, 0}, {"fromtop", 0, 1}, {"frombottom", 0, -1}};
        for (const auto& slide : slides)
            for (const char* suffix : {"_in", "_out"}) {
                ::tools::anim::Animation a;
                a.name = std::string(slide.name) + suffix;
                a.loop = loop;
                // For example, fromright has dx -1, so fromright_in gets dx -10, -20, -30 and
                // fromright_out gets 10, 20, 30.
                const s16 sign = std::string(suffix) == "_in" ? 1 : -1;
                for (s16 step : {10, 20, 30}) {
                    ::tools::anim::Frame f;
                    f.dx = s16(slide.dx * step * sign);
                    f.dy = s16(slide.dy * step * sign);
                    a.frames.push_back(f);
                }
                file.animations.push_back(a);
            }
        files->addFile("animdata/misc/menu.anim", ::tools::anim::encode(file));
        if (sprites::AnimationCache* cache = sprites::AnimationCache::getInstance())
            cache->clear();
    }
    // One frame of input: the controller polls the device, then the menu steps.
    bool frame(Menu& menu, u32 flags = 0) {
        script->flags = flags;
        // The controller must poll before the menu steps, or the menu would see the previous
        // frame's flags.
        controller->update();
        // False from update is taken by settle to mean the menu has closed.
        return menu.update();
    }
    void pointAt(s32 x, s32 y) {
        script->x = x;
        script->y = y;
        // Nothing sets shown back to false, so the cursor stays visible for the rest of the test.
        script->shown = true;
    }
    // Frames until the menu has settled (or closed); the frames taken.
    s32 settle(Menu& menu, s32 limit = 200) {
        // The count includes the frame that settles or closes the menu, so settling on the third
        // frame returns 3. Hitting the limit returns limit, and a limit of 0 or less returns 0
        // without running a frame.
        s32 n = 0;
        while (n < limit) {
            ++n;
            if (!frame(menu) || menu.isSettled())
                break;
        }
        return n;
    }

    std::unique_ptr<input::InputController> controller;
    // The fixture keeps its own handle so tests can change the device's fields after it has been
    // added to the controller.
    std::shared_ptr<ScriptedDevice> script;
};

} // namespace pibwren::menu::test
