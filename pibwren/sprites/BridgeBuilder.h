#pragma once
// A piece of bridge laid by the bridge item.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::sprites {

class BridgeBuilder : public Sprite {};

} // namespace pibwren::sprites
