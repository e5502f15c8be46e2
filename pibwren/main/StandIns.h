#pragma once
// A minimal stand-in for the main menu, used by the game flow until the
// menus take its place: it finishes its entry at once (state 4) and then waits.
#include "qx/code/Types.h"

namespace pibwren::main {

class GameFlow;

class MenuStandIn {
public:
    explicit MenuStandIn(GameFlow& flow) : flow_(flow) {}

    void enter(s32 reason);
    void update(f32 dt) { (void)dt; }
    void render() {}
    void onScreenSizeChanged() {}

    s32 lastEntryReason = -1;

private:
    GameFlow& flow_;
};

} // namespace pibwren::main
