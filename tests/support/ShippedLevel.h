#pragma once
// A shipped level's readable source, compiled and placed where the play
// services open it, as the data build does.
#include <string>

#include <gtest/gtest.h>

#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

namespace qx::test {

// `source` below data/maps, without ".level"; its id comes back in `id`.
inline void placeShippedLevel(tools::level::LevelPlayServices& services, const std::string& source,
                              pibwren::levels::LevelID& id) {
    const std::string path = std::string(QX_SOURCE_DIR) + "/data/maps/" + source;
    ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + source + ".level", id)) << source;
    std::string text, compiled, error;
    ASSERT_TRUE(tools::readFile(path + ".level", text)) << path;
    ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
    services.placeLevel(id, compiled, path + "_shoebox.xml");
}

} // namespace qx::test
