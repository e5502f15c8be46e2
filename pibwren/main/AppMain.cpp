/*
 * Holds the start-up options given to its constructor and the single GameFlow it creates in init,
 * and passes the frame's update, render, overlay, activation and device events on to that flow.
 * Every handler does nothing until init has made the flow. The destructor saves progress only when
 * a flow exists, then deletes the flow.
 */
#include "pibwren/main/AppMain.h"

#include "pibwren/main/GameFlow.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/renderer/Texture.h"

namespace pibwren::main {

AppMain::AppMain(bool showSplash_, bool swapMouseButtons_, bool invertScroll_, s32 visualEffectsLevel_,
                 const levels::LevelID& testLevel_)
    : showSplash(showSplash_),
      swapMouseButtons(swapMouseButtons_),
      invertScroll(invertScroll_),
      testLevel(testLevel_),
      visualEffectsLevel(visualEffectsLevel_) {}

AppMain::~AppMain() {
    if (gameFlow)
        if (progress::ProgressStore* store = progress::getProgressStore())
            store->save();
    delete gameFlow;
    gameFlow = nullptr;
}

void AppMain::onOverlayActivated() {
    if (gameFlow)
        gameFlow->onOverlayActivated();
}

void AppMain::onOverlayDeactivated() {
    if (gameFlow)
        gameFlow->onOverlayDeactivated();
}

void AppMain::onAppDeactivated() {
    if (!gameFlow)
        return;
    gameFlow->onAppDeactivated();
    // The flag changes after the flow's own handler runs, so that handler still sees the old
    // value.
    gameFlow->active = false;
}

void AppMain::onAppActivated() {
    if (!gameFlow)
        return;
    gameFlow->onAppActivated();
    gameFlow->active = true;
}

// createCameras also rebuilds the fade quad at the current screen size.
void AppMain::onDeviceReset() {
    if (gameFlow)
        gameFlow->createCameras();
}

bool AppMain::init() {
    qx::engine::renderer::Texture::setPowerOfTwoSwitch(true);
    utils::initPaths();
    // A repeated init reuses the existing flow instead of making a second one.
    if (!gameFlow)
        gameFlow = new GameFlow(showSplash, testLevel);
    // On failure the flow stays allocated; the destructor deletes it.
    if (!gameFlow->init(visualEffectsLevel))
        return false;
    // Input devices are added only once the flow's init has succeeded; the mouse takes the swap
    // and invert options.
    gameFlow->inputController.addDevice(std::make_shared<input::MouseInput>(swapMouseButtons, invertScroll));
    gameFlow->inputController.addDevice(std::make_shared<input::KeyboardInput>());
    gameFlow->inputController.addDevice(std::make_shared<input::GamepadInput>());
    gameFlow->createCameras();
    return true;
}

void AppMain::update(f32 elapsedSeconds) {
    if (gameFlow)
        gameFlow->update(elapsedSeconds);
}

void AppMain::render() {
    if (gameFlow)
        gameFlow->render();
}

} // namespace pibwren::main
