// The shipped animation sets against the art that artgen draws for them:
// every frame shows a drawn cell of a sheet cut to the animation's frame size.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tools/anim/AnimFile.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"

namespace fs = std::filesystem;

// Walks every .animset under the data directory and parses it. For each textured animation it
// loads the matching .art description, then checks the cell size and that every frame's cell is
// drawn.
TEST(ShippedArtTest, EveryFrameShowsADrawnCellOfItsSizedSheet) {
    const fs::path data = fs::path(QX_SOURCE_DIR) / "data";
    std::map<std::string, tools::art::Sheet> sheets;
    s32 sets = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.path().extension() != ".animset")
            continue;
        ++sets;
        SCOPED_TRACE(entry.path().string());
        std::string text, error;
        ASSERT_TRUE(tools::readFile(entry.path().string(), text));
        tools::anim::AnimFile file;
        ASSERT_TRUE(tools::anim::parseText(text, file, error)) << error;
        for (const tools::anim::Animation& a : file.animations) {
            SCOPED_TRACE(a.name);
            // Animations without a texture have no sheet to check, so they are skipped.
            if (a.texture.empty())
                continue;
            const std::string texture = file.basePath + a.texture;
            ASSERT_EQ(fs::path(texture).extension(), ".png");
            // Sheets are cached by texture path, so a sheet shared by several animations is read
            // and parsed once.
            auto found = sheets.find(texture);
            if (found == sheets.end()) {
                const fs::path art = (data / "textures" / texture).replace_extension(".art");
                std::string description;
                ASSERT_TRUE(tools::readFile(art.string(), description)) << art;
                tools::art::Sheet sheet;
                ASSERT_TRUE(tools::art::parse(description, sheet, error)) << error;
                found = sheets.emplace(texture, sheet).first;
            }
            const tools::art::Sheet& sheet = found->second;
            // A zero width or height counts as 64, so a sheet of 64 x 64 cells matches an
            // animation that leaves its size at 0.
            EXPECT_EQ(sheet.cellWidth, a.width == 0 ? 64 : a.width);
            EXPECT_EQ(sheet.cellHeight, a.height == 0 ? 64 : a.height);
            EXPECT_FALSE(a.frames.empty());
            for (const tools::anim::Frame& f : a.frames)
                EXPECT_TRUE(sheet.cells.count(f.cell)) << "cell " << f.cell << " is not drawn";
        }
    }
    // Requiring at least three sets means a wrong data path that finds no files cannot pass by
    // checking nothing.
    EXPECT_GE(sets, 3);
}
