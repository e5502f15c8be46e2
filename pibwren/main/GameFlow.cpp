/*
 * Drives the game through a state machine. Each update runs the current state's work: a slideshow,
 * entering or updating the menu, starting a cut-scene or a test level, running the game world,
 * leaving a level, or quitting. render draws the slideshow, menu or world that matches the state.
 * The flow owns the game world, menu, slideshow, input controller, cameras and fade quad. It
 * registers itself as the global instance and input context, and the destructor undoes both. init
 * must run before the first update.
 */
#include "pibwren/main/GameFlow.h"

#include <cmath>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/audio/AudioManager.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/menu/OptionsMenuScreen.h"
#include "pibwren/online/Network.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "platform/gfx/Device.h"
#include "platform/input/VirtualKeys.h"
#include "qx/app/Application.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/fs/MissingFiles.h"
#include "qx/input/KeyboardController.h"
#include "qx/steam/Achievements.h"

namespace pibwren::main {

namespace {

// Set by the constructor; the destructor clears it only while it still points at that instance.
GameFlow* gInstance = nullptr;

// The world whose cut-scene state 5 starts: the progress store's current world.
s32 currentWorld() {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Without a progress store the cut-scene is world 1's.
    return store ? store->currentWorld : 1;
}

} // namespace

GameFlow::GameFlow(bool showSplash_, const levels::LevelID& testLevel_)
    : showSplash(showSplash_), testLevel(testLevel_) {
    gInstance = this;
    input::setInputContext(this);
    // A valid test level waits for the first update to start. Otherwise startNormally picks the
    // splash or the menu entry; the world does not exist yet, so nothing is unloaded.
    if (isValidTestLevel(testLevel))
        state = STATE_START_TEST_LEVEL;
    else
        startNormally();
}

GameFlow::~GameFlow() {
    // Members are freed before the instance and input context are cleared.
    shutdown();
    if (gInstance == this)
        gInstance = nullptr;
    if (input::getInputContext() == this)
        input::setInputContext(nullptr);
    // The hooks capture this flow's controller, so they are emptied before it is gone.
    progress::setKeyBindingsHooks({});
}

GameFlow* GameFlow::getInstance() { return gInstance; }

::pibwren::menu::OptionsMenu* GameFlow::getOptionsMenu() const {
    // Null when there is no menu, or when its options screen is not an OptionsMenuScreen.
    auto* screen = menu ? dynamic_cast<::pibwren::menu::OptionsMenuScreen*>(menu->optionsMenu.get()) : nullptr;
    return screen ? &screen->options : nullptr;
}

const ::pibwren::menu::LevelTextDatabase* GameFlow::getLevelTexts() const {
    return menu ? &menu->levelTexts : nullptr;
}

bool GameFlow::isValidTestLevel(const levels::LevelID& id) {
    // For example, world 6 is invalid, and so is a LEVEL_LOCAL level with profile 4.
    return id.levelType >= 0 && id.levelType <= levels::LEVEL_TEST && id.world >= 1 && id.world <= 5 &&
           !(id.levelType == levels::LEVEL_LOCAL && id.profile > 3);
}

bool GameFlow::init(s32 visualEffectsLevel) {
    // The progress store saves and loads the player's keys with each profile.
    progress::setKeyBindingsHooks({&input::InputController::saveKeyboardBindings,
                                   [this](const std::string& path) { inputController.loadKeyboardBindings(path); },
                                   [this] { inputController.resetKeyboardBindings(); }});
    game::startServices(visualEffectsLevel);
    // Every fade draws this quad: without it the game cannot run.
    if (qx::engine::renderer::Renderer::getInstance() && !fadeQuad.create())
        return false;
    // Group membership is checked once at start; onOverlayDeactivated asks again.
    if (online::NetworkWin* network = online::getNetwork())
        network->checkGroupMembership();
    // The options menu applies a new visual-effects level through the flow's
    // set-up, and the main menu makes it as its options screen.
    ::pibwren::menu::OptionsMenu::applyVisualEffects = &setupPostProcessing;
    ::pibwren::menu::installOptionsScreen();
    // Set before the game world and menu are built.
    utils::setWorkingDirectoryToDataRoot();
    gameWorld = std::make_unique<game::GameWorld>(*this);
    menu = std::make_unique<pibwren::menu::PibMenu>(*this);
    // shutdown clears this only while it still points at this controller.
    pibwren::menu::setMenuInputController(&inputController);
    if (online::NetworkWin* network = online::getNetwork())
        network->setMessageHandler([this](const std::u16string& text) {
            if (menu)
                menu->showNetworkMessage(text);
        });
    game::applyVolumes();
    // Without a splash, title music starts at once at music volume 0, unless a store exists with
    // music off.
    if (!showSplash)
        if (audio::AudioManager* audioManager = audio::AudioManager::getInstance()) {
            audioManager->setVolume(audio::Music, 0.0f);
            const progress::ProgressStore* store = progress::getProgressStore();
            if (!store || store->musicOn)
                audioManager->playTitleMusic(0);
        }
    if (const platform::gfx::Device* device = platform::gfx::currentDevice())
        pixelShader2 = device->caps().pixelShaderVersion >= 0xFFFF0200u;
    setupPostProcessing();
    // Fullscreen follows the stored setting, once post-processing is set up.
    if (const progress::ProgressStore* store = progress::getProgressStore())
        if (qx::app::Application* app = qx::app::Application::getInstance())
            app->setFullscreen(store->fullscreen);
    return true;
}

void GameFlow::update(f32 dt) {
    using platform::input::VK_CONTROL;
    game::updateServices(dt);
    // Ctrl held with R pressed this frame goes to the achievements hotkey.
    if (qx::input::KeyboardController::getKeyState(VK_CONTROL).down &&
        qx::input::KeyboardController::getKeyState('R').pressed)
        if (qx::steam::Achievements* achievements = qx::steam::Achievements::getInstance())
            achievements->handleHotkey();

    // Input is refreshed before the state's work, so copyInput hands the world this frame's
    // buttons.
    inputController.update();

    switch (state) {
    case STATE_SPLASH:
    case STATE_ENDING:
    case STATE_CREDITS:
        updateSlideshow(dt);
        break;
    case STATE_MENU_ENTRY:
        // menu->enter gets the reason set by whichever path led here, and runs every update while
        // this state lasts.
        if (menu)
            menu->enter(menuEntryReason);
        break;
    case STATE_MENU:
        if (menu)
            menu->update(dt);
        break;
    case STATE_START_CUTSCENE:
        resetCameras();
        if (gameWorld)
            gameWorld->unloadLevel();
        // For example, current world 2 starts LevelID(2, 0, LEVEL_CUTSCENE, "").
        startLevel(levels::LevelID(currentWorld(), 0, levels::LEVEL_CUTSCENE, ""));
        break;
    case STATE_START_TEST_LEVEL:
        menuEntryReason = ENTRY_TEST_LEVEL;
        if (menu)
            menu->enter(ENTRY_TEST_LEVEL);
        startLevel(testLevel);
        // startLevel sets STATE_IN_GAME only on success, so any other state means the test level
        // failed.
        if (state != STATE_IN_GAME) {
            // Named like every data file the game cannot use: missing, or
            // there but refused (a test level is read as stored, so a
            // shipped, compressed level is refused too).
            qx::fs::reportDataFileFailure(levels::getLevelPath(testLevel) + ".piblevel");
            startNormally();
        }
        break;
    case STATE_IN_GAME:
        if (gameWorld) {
            copyInput(gameWorld->input);
            // The world's answer decides whether render draws it this frame.
            drawGameWorld = gameWorld->update(dt);
        }
        break;
    case STATE_LEAVE_GAME:
        if (gameWorld)
            gameWorld->unloadLevel();
        menuEntryReason = ENTRY_AFTER_LEVEL;
        resetCameras();
        // Assigned directly because the cameras have just been reset, which setState would also
        // do.
        state = STATE_MENU_ENTRY;
        break;
    case STATE_QUIT:
        if (qx::app::Application* app = qx::app::Application::getInstance())
            app->quit(true);
        break;
    default:
        break;
    }
}

void GameFlow::startNormally() {
    // A test level that cannot start has been named; one that is not valid
    // (a world out of range) is dropped without a word.
    if (gameWorld)
        gameWorld->unloadLevel();
    testLevel = levels::LevelID();
    menuEntryReason = ENTRY_AFTER_SPLASH;
    if (showSplash) {
        state = STATE_SPLASH;
    } else {
        resetCameras();
        state = STATE_MENU_ENTRY;
    }
}

void GameFlow::playLevelMusic(const levels::LevelID& id) {
    if (menu)
        menu->playLevelMusic(id);
}

void GameFlow::updateSlideshow(f32 dt) {
    if (!slideshow) {
        // The slideshow is made on the state's first update, after a camera reset, as the kind the
        // state names.
        resetCameras();
        if (state == STATE_SPLASH)
            slideshow = std::make_unique<pibwren::menu::SplashScreen>(*this);
        else if (state == STATE_ENDING)
            slideshow = std::make_unique<pibwren::menu::EndingScreen>(*this);
        else
            slideshow = std::make_unique<pibwren::menu::CreditsScreen>(*this);
    }
    slideshow->update(dt);
    if (slideshow->isDone()) {
        static constexpr s32 reasons[] = {ENTRY_AFTER_SPLASH, ENTRY_AFTER_ENDING, ENTRY_AFTER_CREDITS};
        // reasons is indexed by state, so this holds only while the splash, ending and credits
        // states are 0, 1 and 2, in that order.
        menuEntryReason = reasons[state];
        slideshow.reset();
        setState(STATE_MENU_ENTRY);
    }
}

// True on a menu-action press or a click this frame.
bool GameFlow::isSkipPressed() const { return inputController.menuAction.pressed || inputController.click.pressed; }

void GameFlow::playWorldAmbient(s32 world) {
    if (menu)
        menu->playWorldAmbient(world);
}

void GameFlow::onLevelCompleted(const levels::LevelID& id) {
    if (menu)
        menu->runBonusFinishAction(id);
}

void GameFlow::onParticlesReset() {
    if (menu)
        menu->clearParticles();
}

// The world gets a field-by-field copy of the controller's buttons, axes and flags.
void GameFlow::copyInput(game::WorldInput& in) const {
    const input::InputController& c = inputController;
    in.flags = c.flags;
    in.strong = c.strong;
    in.drag = c.drag;
    in.zoom = c.zoom;
    in.scrollModifier = c.scrollModifier;
    in.scrollLeft = c.scrollLeft;
    in.scrollRight = c.scrollRight;
    in.scrollUp = c.scrollUp;
    in.scrollDown = c.scrollDown;
    in.menuOpen = c.menuOpen;
    in.menuAction = c.menuAction;
    in.click = c.click;
    in.left = c.left;
    in.right = c.right;
    in.up = c.up;
    in.down = c.down;
    in.previous = c.previous;
    in.next = c.next;
    in.use = c.use;
    in.confirm = c.confirm;
    in.cancel = c.cancel;
    in.cancelPath = c.cancelPath;
    in.menuBack = c.menuBack;
    in.rewindEnter = c.rewindEnter;
    // The six item buttons are copied through a pointer array into the world's items array.
    const qx::input::Button* itemKeys[] = {&c.item1, &c.item2, &c.item3, &c.item4, &c.item5, &c.item6};
    for (size_t i = 0; i < 6; ++i)
        in.items[i] = *itemKeys[i];
    in.pointer = c.pointer;
    in.scroll = c.scroll;
    // The invert flag comes from the controller's cursor, not from its buttons.
    in.invertScroll = c.cursor.invertScroll;
}

void GameFlow::startLevel(const levels::LevelID& id) {
    // A level that cannot be started has already sent the flow to state 9.
    if (gameWorld && gameWorld->startLevel(id, false)) {
        state = STATE_IN_GAME;
        gameWorld->beginLevel(false);
    }
}

void GameFlow::render() {
    qx::engine::renderer::Renderer* renderer = qx::engine::renderer::Renderer::getInstance();
    if (!renderer)
        return;
    // Only one of slideshow, menu or world is drawn, chosen by state. The HUD begin and end run
    // every frame even when nothing else is drawn.
    renderer->setDepthBufferEnabled(false);
    if (state >= STATE_SPLASH && state <= STATE_CREDITS && slideshow)
        slideshow->render();
    else if (state == STATE_MENU && menu)
        menu->render();
    else if (state == STATE_IN_GAME && gameWorld && drawGameWorld)
        gameWorld->render();
    renderer->beginHud();
    renderer->endHud(false);
}

void GameFlow::setState(s32 newState) {
    // Menu entry always starts from reset cameras. Quitting saves progress before the next
    // update's STATE_QUIT asks the app to quit.
    if (newState == STATE_MENU_ENTRY)
        resetCameras();
    if (newState == STATE_QUIT)
        if (progress::ProgressStore* store = progress::getProgressStore())
            store->save();
    state = newState;
}

bool GameFlow::createCameras() {
    using qx::engine::scene::Camera;
    using qx::math::Vector3;
    qx::engine::renderer::Renderer* renderer = qx::engine::renderer::Renderer::getInstance();
    // Without a renderer no cameras are made, yet the call still reports success.
    if (!renderer)
        return true;
    perspectiveCamera = Camera::createPerspective(Vector3(0, 0, 1), Vector3(0, 0, 0), 0.1f, 8192.0f, 45.0f);
    orthographicCamera = Camera::createOrthographic(Vector3(0, 0, 1), Vector3(0, 0, 0), 1.0f, 512.0f);
    currentCamera = perspectiveCamera;
    renderer->setMainCamera(currentCamera, true, 0);
    // The pixel-perfect distance of the perspective camera becomes the z that resetCamera gives
    // both cameras.
    cameraDistance = currentCamera->getPixelPerfectDistance();
    resetCameras();
    // The fade quad is rebuilt at the new screen size; its result is not checked here.
    fadeQuad.create();
    // Only the screen that is showing is told of the size change.
    if (state == STATE_MENU && menu)
        menu->onScreenSizeChanged();
    else if (state == STATE_IN_GAME && gameWorld)
        gameWorld->onScreenSizeChanged();
    return true;
}

void GameFlow::resetCamera(qx::engine::scene::CameraPtr& camera) {
    qx::engine::renderer::Renderer* renderer = qx::engine::renderer::Renderer::getInstance();
    if (!renderer || !camera)
        return;
    const f32 halfWidth = static_cast<f32>(renderer->getScreenWidth()) / 2.0f;
    const f32 halfHeight = static_cast<f32>(renderer->getScreenHeight()) / 2.0f;
    // For example, on 1280x720 the target is (640, -360, 0) and the position is (640, -360,
    // cameraDistance); y is negated.
    camera->target = qx::math::Vector3(halfWidth, -halfHeight, 0.0f);
    camera->position = qx::math::Vector3(halfWidth, -halfHeight, cameraDistance);
    camera->viewDirty = true;
    camera->update();
}

void GameFlow::resetCameras() {
    resetCamera(orthographicCamera);
    resetCamera(perspectiveCamera);
    // After a reset the perspective camera is always the current one.
    currentCamera = perspectiveCamera;
}

namespace {

f32 savedMusicVolume() {
    const progress::ProgressStore* store = progress::getProgressStore();
    // For example, a stored volume of 75 gives 0.75; with no store the volume is 1.
    return store ? f32(store->musicVolume) / 100.0f : 1.0f;
}

} // namespace

// Undoes onAppDeactivated state by state. Slideshows get their saved music volume back instead of
// 0, the menu resumes its paused music, and the world handles its own.
void GameFlow::onAppActivated() {
    audio::AudioManager* audioManager = audio::AudioManager::getInstance();
    switch (state) {
    case STATE_SPLASH:
    case STATE_ENDING:
    case STATE_CREDITS:
        if (audioManager)
            audioManager->setVolume(audio::Music, savedMusicVolume());
        break;
    case STATE_MENU:
        if (audioManager)
            audioManager->resume(audio::Music);
        break;
    case STATE_IN_GAME:
        if (gameWorld)
            gameWorld->onAppActivated();
        break;
    default:
        break;
    }
}

void GameFlow::onAppDeactivated() {
    audio::AudioManager* audioManager = audio::AudioManager::getInstance();
    switch (state) {
    case STATE_SPLASH:
    case STATE_ENDING:
    case STATE_CREDITS:
        if (audioManager)
            audioManager->setVolume(audio::Music, 0.0f);
        break;
    case STATE_MENU:
        if (audioManager)
            audioManager->pause(audio::Music);
        break;
    case STATE_IN_GAME:
        if (gameWorld)
            gameWorld->onAppDeactivated();
        break;
    default:
        break;
    }
}

void GameFlow::onOverlayActivated() {
    // paused is set in every state, but the world is paused only in game and with a hero.
    paused = true;
    if (state == STATE_IN_GAME && gameWorld && gameWorld->hero)
        gameWorld->pauseIfPlaying();
}

void GameFlow::onOverlayDeactivated() {
    paused = false;
    // Back from the community page: the player may have joined, so ask again
    // and show the bonus levels' new marks.
    if (state == STATE_MENU && menu && menu->screen == pibwren::menu::SCREEN_BONUS_LOCKED) {
        if (online::NetworkWin* network = online::getNetwork())
            network->checkGroupMembership();
        menu->updateLevelButtonOverlays();
        menu->goToScreen(pibwren::menu::SCREEN_LEVELS);
    }
}

void GameFlow::shutdown() {
    // The slideshow and world go first. The menu input controller is cleared before the menu it
    // serves is reset, and the globals are destroyed last.
    slideshow.reset();
    gameWorld.reset();
    if (pibwren::menu::getMenuInputController() == &inputController)
        pibwren::menu::setMenuInputController(nullptr);
    menu.reset();
    destroyGlobals();
}

// 0 when there is no game world.
s32 GameFlow::getGameWorldState() const { return gameWorld ? gameWorld->state : 0; }

void GameFlow::unlockAchievement(s32 achievement) { achievements::unlock(achievement, true); }

} // namespace pibwren::main
