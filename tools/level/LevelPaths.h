#pragma once
// Which level a file of the data folder is: the identity the game opens it
// under, read from its path (world folder, level table name, bonus and
// cut-scene folders). Shared by the level checker, the solver and the tests
// that play the shipped levels.
#include <string>

#include "pibwren/levels/LevelID.h"

namespace tools::level {

// `path` is relative to the data folder, with or without a suffix
// ("maps/ForestFalls/03_ForestFalls.level", "maps/bonus/ForestFalls_snow/02",
// "maps/cutscenes/enter_forestfalls"). False when the game opens no level
// file at that path (in any season).
bool levelIdFromPath(const std::string& path, pibwren::levels::LevelID& id);

// A short readable name of the identity: "world 1 level 3", "world 1 bonus 2",
// "world 1 cut-scene".
std::string describeLevel(const pibwren::levels::LevelID& id);

} // namespace tools::level
