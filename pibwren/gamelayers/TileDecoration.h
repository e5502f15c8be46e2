#pragma once
// The tile decoration of each world: right after a level is read, fixed
// per-world rules rewrite its tile bytes (grass tufts, brick variants,
// platform edges ...) from a random sequence that always starts from the
// same seed, so a level looks varied yet the same every time it is played.
// The rewritten bytes are what the tile layers draw and what rewind stores.
#include "pibwren/levels/PibLevel.h"
#include "qx/math/Random.h"

#include <vector>

namespace pibwren::gamelayers {

// The seed every decoration starts from.
constexpr u32 DECORATION_SEED = 1337;

// Decorates the layers of a level of that world with the game's shared
// generator seeded with DECORATION_SEED, then reseeds that generator from
// the clock. Worlds outside 1 to 5 keep their tiles.
void decorateTiles(std::vector<levels::TileLayerDataPtr>& layers, s32 world);

// Runs that must repeat exactly (the headless driver) fix the seed the
// shared generator takes after a decoration instead of the clock's; 0
// gives the clock back.
void setSeedAfterDecoration(u32 seed);

// The same rules drawing from the given generator as it stands.
void decorateTiles(std::vector<levels::TileLayerDataPtr>& layers, s32 world, qx::math::Random& random);

} // namespace pibwren::gamelayers
