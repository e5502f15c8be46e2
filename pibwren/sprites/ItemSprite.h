#pragma once
// One item of the level's item bar: its kind, how many uses are left (255 is
// unlimited), its slot in the bar and whether it can be used.
#include "pibwren/sprites/Sprite.h"

namespace pibwren::sprites {

// Item kinds (also the keys of the unlock settings).
enum ItemType : s32 {
    ITEM_LOOK = 0,
    ITEM_BUBBLE = 1,
    ITEM_COUNT = 11,
};

// Item codes of the level file.
enum ItemCode : s32 {
    CODE_GHOST_TRAP = 1,
    CODE_BUBBLE = 5,
};

class ItemSprite : public Sprite {
public:
    // Availability: 0 usable in this level, 1 known but not given, 2 unknown.
    ItemSprite(s32 count, s32 code, s32 barPosition, s32 availability)
        : count(count), code(code), barPosition(barPosition), availability(availability) {}

    static constexpr s32 UNLIMITED = 255;

    s32 count;
    s32 code;
    s32 barPosition;
    s32 availability;
};

} // namespace pibwren::sprites
