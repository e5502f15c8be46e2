#pragma once
// The game's top-level state machine. It owns the level in play, the main
// menu, the slideshows and the two cameras; its initialisation creates the
// game's global services in a fixed order and its shutdown frees them in the
// reverse order. Each frame the application object calls update and render;
// the state decides what runs:
//
//   0 splash, 1 ending, 2 credits   run the slideshow, then enter the menu
//   3 menu entry                    the menu's entry (it sets 4 when done)
//   4 menu                          the menu (it starts levels, credits, quit)
//   5 start cut-scene               start the current world's cut-scene
//   6 start test level              start the command-line test level
//   7 in game                       the level's frame
//   8 idle                          nothing
//   9 leave game                    unload the level, then enter the menu
//  10 quit                          ask the application to quit
//
// A slideshow lives only while its state runs; one without screens (its
// file missing) is done after its first frame. One instance exists, reached
// through getInstance.
//
// The flow owns the input controller and updates it first in every frame;
// in game it hands the controller's action word to the level. It answers the
// input code's questions about the level's state and the overlay pause.
#include <memory>

#include "pibwren/game/GameServices.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/input/InputContext.h"
#include "pibwren/input/InputController.h"
#include "pibwren/levels/LevelID.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/menu/PibMenu.h"
#include "pibwren/menu/Slideshow.h"
#include "qx/engine/scene/Camera.h"

namespace pibwren::main {

class GameFlow : public input::InputContext, public game::GameWorldHost, public pibwren::menu::SlideshowHost {
public:
    enum State : s32 {
        STATE_NONE = -1,
        STATE_SPLASH = 0,
        STATE_ENDING = 1,
        STATE_CREDITS = 2,
        STATE_MENU_ENTRY = 3,
        STATE_MENU = 4,
        STATE_START_CUTSCENE = 5,
        STATE_START_TEST_LEVEL = 6,
        STATE_IN_GAME = 7,
        STATE_IDLE = 8,
        STATE_LEAVE_GAME = 9,
        STATE_QUIT = 10,
    };

    // Why the menu is entered.
    enum MenuEntryReason : s32 {
        ENTRY_AFTER_SPLASH = 0,
        ENTRY_AFTER_LEVEL = 1,
        ENTRY_AFTER_CREDITS = 2,
        ENTRY_AFTER_ENDING = 3,
        ENTRY_TEST_LEVEL = 4,
    };

    // Starts in 6 with a valid test level, else in 0 with the splash, else
    // (cameras reset) in 3.
    GameFlow(bool showSplash, const levels::LevelID& testLevel);
    ~GameFlow() override;
    GameFlow(const GameFlow&) = delete;
    GameFlow& operator=(const GameFlow&) = delete;

    static GameFlow* getInstance();

    // Global services, then the level and the menu; false when the game
    // cannot run (the fade quad cannot be built).
    bool init(s32 visualEffectsLevel);
    void update(f32 dt);
    void render();
    // Entering 3 resets both cameras first; entering 10 saves the progress.
    void setState(s32 newState);
    s32 getState() const { return state; }

    // Builds both cameras for the screen and lays the menu or the level out
    // again; also after a device reset.
    bool createCameras();
    // Looks at the screen's centre from the pixel-perfect distance (nothing
    // before the renderer exists).
    void resetCamera(qx::engine::scene::CameraPtr& camera);
    void resetCameras();

    // What the level in play asks of the flow.
    void setFlowState(s32 newState) override { setState(newState); }
    qx::engine::scene::CameraPtr getCamera() const override { return perspectiveCamera; }
    s32 getFrameRate() const override { return frameRate; }
    void drawFullscreenQuad(const qx::engine::renderer::ColorRGBA& color) override { fadeQuad.render(color); }
    // The menu plays the level's music and the world's ambience, and runs a
    // bonus level's finish action.
    void playLevelMusic(const levels::LevelID& id) override;
    void playWorldAmbient(s32 world) override;
    void onLevelCompleted(const levels::LevelID& id) override;
    void onParticlesReset() override;
    const qx::engine::particles::WorldObject* getPointerObject() const override { return &inputController.cursor; }
    // The main menu's options menu and level texts, which the pause menu uses.
    ::pibwren::menu::OptionsMenu* getOptionsMenu() const override;
    const ::pibwren::menu::LevelTextDatabase* getLevelTexts() const override;

    // Focus: a slideshow's music is silenced and restored to the saved
    // volume, the menu's music paused and resumed, the level's own handlers.
    void onAppActivated();
    void onAppDeactivated();
    // The platform overlay: the pad reads nothing while it is open, and a
    // level in play pauses unless Pib is dying or finishing it.
    void onOverlayActivated();
    void onOverlayDeactivated();
    // Frees the screens, the level, the menu and the global services.
    void shutdown();

    // A test level the game can start: a known kind, a world 1 to 5, and
    // not a local level of a profile above 3.
    static bool isValidTestLevel(const levels::LevelID& id);

    bool active = true;   // the window has the focus
    bool paused = false;  // the platform overlay is open
    std::unique_ptr<game::GameWorld> gameWorld;
    std::unique_ptr<pibwren::menu::PibMenu> menu;
    // The splash, ending or credits of states 0 to 2 while one runs.
    std::unique_ptr<pibwren::menu::Slideshow> slideshow;
    bool drawGameWorld = true;
    s32 state = STATE_NONE;
    s32 menuEntryReason = ENTRY_AFTER_SPLASH;
    s32 frameRate = 60;
    f32 cameraDistance = 10.0f;
    qx::engine::scene::CameraPtr currentCamera;
    qx::engine::scene::CameraPtr perspectiveCamera;
    qx::engine::scene::CameraPtr orthographicCamera;
    // The screen-sized quad of the fades, rebuilt with the cameras.
    FullscreenQuad fadeQuad;
    bool showSplash;
    levels::LevelID testLevel;
    bool pixelShader2 = true; // the device runs pixel shader 2.0 programs
    input::InputController inputController;

    // What the input devices ask of the game.
    s32 getGameWorldState() const override;
    bool isGamePaused() const override { return paused; }
    void unlockAchievement(s32 achievement) override;

    // What a slideshow asks of the flow: "menu_action" or a click skips.
    bool isSkipPressed() const override;
    void drawFadeQuad(const qx::engine::renderer::ColorRGBA& colour) override { fadeQuad.render(colour); }

private:
    void startLevel(const levels::LevelID& id);
    // The start without a test level: the splash, or the menu without it.
    void startNormally();
    // States 0 to 2: the slideshow's frame; when it is done, the menu.
    void updateSlideshow(f32 dt);
    // The controller's frame as the level reads it.
    void copyInput(game::WorldInput& in) const;
};

// The game's global services, created in order and destroyed in reverse
// order, and the first profile: one set-up shared with the headless driver.
using game::createGlobals;
using game::destroyGlobals;
using game::ensureProfile;

} // namespace pibwren::main
