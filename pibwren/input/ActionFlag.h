#pragma once
// The game's actions as bits of one word per frame. Every input device
// answers the OR of the actions it sees; the input controller combines them
// and hands the game world a masked frame word (see InputController).
#include <string>

#include "qx/code/Types.h"

namespace pibwren::input {

enum ActionFlag : u32 {
    Up = 0x1,
    Right = 0x2,
    Down = 0x4,
    Left = 0x8,
    Previous = 0x40,
    Next = 0x80,
    Zoom = 0x100,
    Confirm = 0x200,
    CancelPath = 0x400,
    Cancel = 0x800,
    CancelPathPressed = 0x1000, // frame word only: CancelPath went down this frame
    CancelPressed = 0x2000,     // frame word only: Cancel went down this frame
    Strong = 0x4000,            // a direction at full strength
    ScrollModifier = 0x8000,    // the directions scroll the view
    Drag = 0x10000,
    Use = 0x20000,
    MenuBack = 0x80000,
    MenuAction = 0x200000,
    MenuOpen = 0x400000,
    Click = 0x800000,
    Item1 = 0x1000000,
    Item2 = 0x2000000,
    Item3 = 0x4000000,
    Item4 = 0x8000000,
    Item5 = 0x10000000,
    Item6 = 0x20000000,
    RewindEnter = 0x40000000,
};

constexpr u32 DIRECTION_FLAGS = Up | Right | Down | Left;

// The game world's state words that change what the inputs mean; every
// other state counts as menu.
constexpr s32 WORLD_STATE_PLAY = 2;
constexpr s32 WORLD_STATE_REWIND = 9;

// The flag of a key-binding action name in the given game world state
// (names compared whole, case included); 0 for a name that state lacks.
u32 actionFlagForName(const std::string& name, s32 worldState);

} // namespace pibwren::input
