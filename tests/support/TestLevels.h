#pragma once
// Levels written as leveltool text in a test, compiled and stored on a
// memory data file system under a fresh name, ready for the headless driver.
#include <string>

#include <gtest/gtest.h>

#include "pibwren/levels/LevelID.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/level/LevelFile.h"

namespace qx::test {

// Stores the level as "tests/<stem><n>.piblevel" (counter is bumped) and
// answers its test-level identifier in the given world.
inline pibwren::levels::LevelID addTextLevel(fs::MemoryFileSystem& files, const std::string& text, s32& counter,
                                             s32 world, const std::string& stem = "level") {
    tools::level::LevelFile level;
    std::string error;
    EXPECT_TRUE(tools::level::parseText(text, level, error)) << error;
    const std::string name = "tests/" + stem + std::to_string(++counter);
    files.addFile(name + ".piblevel", tools::level::encode(level));
    return pibwren::levels::LevelID(world, 0, pibwren::levels::LEVEL_TEST, name);
}

} // namespace qx::test
