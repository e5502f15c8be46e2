#pragma once
// Minimal stand-ins for the level in play and the main menu, used by the game
// flow until the game world and the menus take their place. They keep the
// calls and the state changes the game flow relies on:
//  - the level starts by loading its file; a level that cannot be loaded
//    sends the game flow back to the menu (state 9) and reports false;
//  - in play the level ticks its tile animations and asks to be drawn;
//  - the menu finishes its entry at once (state 4) and then waits.
#include "pibwren/levels/LevelID.h"
#include "pibwren/levels/PibLevel.h"

namespace pibwren::main {

class GameFlow;

class LevelStandIn {
public:
    explicit LevelStandIn(GameFlow& flow) : flow_(flow) {}

    bool startLevel(const levels::LevelID& id);
    void beginLevel(bool restart) {
        (void)restart;
        state = 2;
    }
    // True when the level should be drawn this frame.
    bool update(f32 dt);
    void render() {}
    void unloadLevel() {
        level_.reset();
        state = 0;
    }
    void onAppActivated() {}
    void onAppDeactivated() {}
    void onScreenSizeChanged() {}

    const levels::PibLevelPtr& getLevel() const { return level_; }
    const levels::LevelID& getLevelID() const { return levelID_; }

    u32 inputFlags = 0; // the input controller's action word of this frame
    s32 state = 0;      // 0 no level, 2 play

private:
    GameFlow& flow_;
    levels::PibLevelPtr level_;
    levels::LevelID levelID_;
};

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
