#pragma once
// The level checker: the rules every level source must keep before the build
// compiles it, so a level the game would open broken, or that cannot be won,
// is caught at build time rather than in play.
//
// Rules: a size the file holds (1 to 255 cells each way, at most 255 objects
// and items); a hero start with room for Pib; at least one egg (cut-scenes
// need none), each inside the grid and reachable in principle (an open way
// from the hero start, passing switch bricks); four tile layers of the
// level's size; items only from its world's item bar (none in a cut-scene);
// trigger spots exactly where the spot tables of the progress store and the
// special levels put them; in the bubble world a refill pad (tile 250 in tile
// layer 2) under each refill spot and nowhere else; the front decoration
// (tile 65 in the last tile layer) only in an open cell with solid ground or a
// switch brick under it, and in a cut-scene with a collapse spot of its own
// where it stands on a collapsing floor; a tile in the ground layer (tile
// layer 2) on every floor top, a solid cell under an open cell or a ladder or
// in the top row, the cells of switch bricks aside; no tile drawn as a floor
// top (after the world's decoration) with rock right above it, for it would
// read as a ledge inside a wall; waterfalls (tiles 248 and 249) only in tile
// layer 3 of a world-1 level or of a test level; in the castle a candle's
// flame only in tile layer 3, over its holder (the flame's byte less 96) in
// tile layer 2, and a holder only under its flame.
#include <string>
#include <vector>

#include "pibwren/levels/LevelID.h"
#include "tools/level/LevelFile.h"

namespace pibwren::progress {
class ProgressStore;
}

namespace tools::level {

struct CheckProblem {
    s32 x = -1, y = -1; // the cell, -1 when the problem has none
    std::string what;
};

// Checks a level played under `id` (a test level when its type is
// LEVEL_TEST: no world, so no item bar or spot rules, and waterfalls allowed
// as in world 1, which it may be played as). The store answers the
// spot tables and level counts. False with the first problem found.
bool checkLevel(const LevelFile& level, const pibwren::levels::LevelID& id,
                const pibwren::progress::ProgressStore& store, CheckProblem& problem);

// What a level may do but rarely means to, found without playing it: a
// monster standing in a cell a bridge can fill, when the level gives a bridge
// builder (the bridge is laid through the monster, which stays half buried in
// it). A cell a bridge can fill is an open one at most two cells out from the
// edge of a floor Pib can stand on, in the floor's row. One entry per monster.
// Also a level edge a monster can walk or fall through (the game reads cells
// outside the grid as open ground, so the monster leaves the level): one
// entry per edge.
std::vector<CheckProblem> levelWarnings(const LevelFile& level);

// "FILE: cell (X, Y): WHAT", or "FILE: WHAT" without a cell.
std::string formatProblem(const std::string& file, const CheckProblem& problem);

} // namespace tools::level
