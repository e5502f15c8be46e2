#pragma once
// The game's application object: the frame calls it to initialise, to update
// and render each frame and with the window, overlay and device events; it
// forwards everything to the one GameFlow, and does nothing while that does
// not exist.
#include "pibwren/levels/LevelID.h"
#include "qx/app/Application.h"

namespace pibwren::main {

class GameFlow;

class AppMain : public qx::app::AppInterface {
public:
    AppMain(bool showSplash, bool swapMouseButtons, bool invertScroll, s32 visualEffectsLevel,
            const levels::LevelID& testLevel);
    // Deletes the game flow (which saves the progress and frees everything).
    ~AppMain() override;

    void onOverlayActivated() override;
    void onOverlayDeactivated() override;
    void onAppDeactivated() override;
    void onAppActivated() override;
    void onDeviceLost() override {}
    void onDeviceReset() override;

    // Paths, the game flow and its initialisation, the cameras.
    bool init() override;
    void update(f32 elapsedSeconds) override;
    void render() override;
    bool queryFlag1() override { return true; }
    bool queryFlag2() override { return true; }
    bool queryFlag3() override { return false; }

    GameFlow* getGameFlow() const { return gameFlow; }

    bool showSplash;
    bool swapMouseButtons;
    bool invertScroll;
    levels::LevelID testLevel;
    s32 visualEffectsLevel;

private:
    GameFlow* gameFlow = nullptr;
};

} // namespace pibwren::main
