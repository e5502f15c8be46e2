#pragma once
// Sprites on a renderer with a device (null or OpenGL), their sheets in a
// memory data file system drawn by artgen and their animation sets
// compiled by animtool's library from source text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pibwren/sprites/Sprite.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tools/anim/AnimFile.h"
#include "tools/art/ArtSheet.h"

namespace pibwren::sprites::testing {

// A sprite that counts its updates.
class CountingSprite : public Sprite {
public:
    bool update() override {
        ++updates;
        return false;
    }
    int updates = 0;
};

class SpriteTest : public qx::engine::renderer::testing::RendererTest {
protected:
    void SetUp() override {
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(files);
    }
    void TearDown() override {
        SpriteRegistry::destroy();
        RendererTest::TearDown();
        files.reset();
    }

    // Draws an art description into "textures/" + name.
    tools::art::Image addArt(const std::string& name, const std::string& description) {
        tools::art::Sheet sheet;
        tools::art::Image image;
        std::string error;
        EXPECT_TRUE(tools::art::parse(description, sheet, error)) << error;
        EXPECT_TRUE(tools::art::render(sheet, image, error)) << error;
        files->addFile("textures/" + name, tools::art::encodePng(image));
        return image;
    }

    // An animation set from animtool source text.
    std::unique_ptr<AnimationSet> makeSet(const std::string& source) {
        tools::anim::AnimFile file;
        std::string error;
        EXPECT_TRUE(tools::anim::parseText(source, file, error)) << error;
        const std::string bytes = tools::anim::encode(file);
        auto set = std::make_unique<AnimationSet>();
        EXPECT_TRUE(set->parse(reinterpret_cast<const u8*>(bytes.data()), bytes.size()));
        return set;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

} // namespace pibwren::sprites::testing
