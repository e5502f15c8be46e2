#pragma once
#include "qx/code/Types.h"

namespace pibwren::sprites {

// Side of a level cell in pixels, as the sprites' own code counts it.
inline constexpr s32 CELL = 32;

}  // namespace pibwren::sprites
