// The shipped particle effects against the layers that draw them: a level
// draws render groups 1 to 4 between its tile and sprite layers and 5 and 6
// over the HUD, and the menus 5 and 6. An emitter of any other group is
// never drawn, so its effect would never be seen. The scenery's effects (its
// own folder and the winter snow) are drawn by the scenery's 2D scene instead,
// whatever their group.
#include "qx/engine/particles/TriggerFile.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace qx::engine::particles;

TEST(EffectRenderGroupContentTest, EveryShippedEffectDrawsInALayerTheGameRenders) {
    const fs::path root = fs::path(QX_BINARY_DIR) / "data" / "fx" / "particles";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::MemoryFileSystem::TEST_ID);
    size_t checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        // The engine's own samples are not game effects.
        if (entry.path().extension() != ".trigger" || *relative.begin() == "samples" ||
            *relative.begin() == "scenery" || relative == "effects/snow.trigger")
            continue;
        files->addFile(relative.generic_string(), qx::test::readFileBytes(entry.path().string()));
        TriggerData data;
        ASSERT_TRUE(readTriggerBinaryFile(relative.generic_string(), qx::fs::MemoryFileSystem::TEST_ID, data))
            << relative;
        for (const EmitterSettings& emitter : data.settings)
            EXPECT_TRUE(emitter.renderGroup >= 1 && emitter.renderGroup <= 6)
                << relative << ": an emitter of render group " << emitter.renderGroup;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}
