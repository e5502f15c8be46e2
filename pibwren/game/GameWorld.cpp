// The game world's object, state word, per-frame update, focus and pause
// handling, and its sound helpers.
#include "pibwren/game/GameWorld.h"

#include <algorithm>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Renderer.h"

namespace pibwren::game {

namespace {

// Shared by every GameWorld and read by the menus through getFadeSpeed; each world's constructor
// overwrites it from the config.
s32 gFadeSpeed = 16;


// Looks the key up in the config hive on every call, so the value is read fresh each time.
f32 configReal(const char* key) { return utils::getConfigHive()->getReal(key); }

} // namespace

s32 GameWorld::getFadeSpeed() { return gFadeSpeed; }
void GameWorld::setFadeSpeed(s32 speed) { gFadeSpeed = speed; }

GameWorld::GameWorld(GameWorldHost& host_) : host(host_) {
    autosaveTimer = configReal("pib.game.rewind_mode.autosave_timeout");
    rewindSkipTimer = configReal("pib.game.rewind_mode.skip_slot_timeout");
    // All five ghost sprites exist from construction on, whatever the level.
    for (auto& ghost : ghostSprites)
        ghost = std::make_unique<sprites::Sprite>();
    levelId = levels::LevelID();
    exitGameFlowState = EXIT_MENU;
    cameraFollowSpeed = 0.5f;

    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    scrollDirSpeedHandle = hive->getRealHandle("pib.input.scroll_dir.speed");
    scrollStickSpeedHandle = hive->getRealHandle("pib.input.scroll_stick.speed");
    selectedItem = -1;
    movieBarHeightHandle = -1;

    gameScrollSpeed = hive->getInteger("pib.game.game_scroll_speed");
    readyNoScrollSize = hive->getInteger("pib.game.ready_no_scroll_size");
    scrollReturnTimeout = hive->getInteger("pib.game.scroll_return_timeout");
    doubleTouchFrameCount = hive->getInteger("pib.game.double_touch_frame_count");
    pathFromTwoFingerTimeout = hive->getInteger("pib.game.path_from_two_finger_timeout");
    tapGraceDistance = hive->getInteger("pib.game.tap_grace_distance");
    readyPanelOffset = utils::getConfigPoint("pib.game.ready_panel.panel_offset");
    const qx::math::Point2 text = utils::getConfigPoint("pib.game.ready_panel.text_offset");
    const qx::math::Point2 shadow = utils::getConfigPoint("pib.game.ready_panel.shadow_offset");
    readyTextOffset = qx::math::Vector3(f32(text.x), f32(text.y), 0.0f);
    readyShadowOffset = qx::math::Vector3(f32(shadow.x), f32(shadow.y), 0.0f);

    hudAlpha = 0.0f;
    // The size seen now, so onScreenSizeChanged only lays out again when the renderer's size
    // really changes.
    lastScreenWidth = screenWidth();
    lastScreenHeight = screenHeight();

    // Being static, this resets the fade speed for the menus as well.
    setFadeSpeed(hive->getInteger("pib.game.fade_speed"));

    hero = std::make_unique<sprites::PibSprite>(this);
    eggCounter = std::make_unique<sprites::EggCounter>(this);
    bullet = std::make_unique<sprites::BulletSprite>(this);
    placeableCrate = std::make_unique<sprites::CrateSprite>(this);
    shoebox = std::make_unique<shoebox::Shoebox>();

    PathCursor::loadOffsets();
    pathImages = std::make_unique<PathImages>(CursorSettings::fromConfig().previewSize);

    blurEffect = std::make_shared<effects::BlurEffect>();
    rewindEffect = std::make_shared<effects::RewindEffect>();
}

GameWorld::~GameWorld() {
    // The level goes first, then the world effect; freeOffsets pairs with loadOffsets in the
    // constructor.
    unloadLevel();
    worldEffect.reset();
    PathCursor::freeOffsets();
    ghostTraps.clear();
}

s32 GameWorld::screenWidth() const {
    const auto* renderer = qx::engine::renderer::Renderer::getInstance();
    // 0 without a renderer; update checks for a positive size before dividing by it.
    return renderer ? renderer->getScreenWidth() : 0;
}

s32 GameWorld::screenHeight() const {
    const auto* renderer = qx::engine::renderer::Renderer::getInstance();
    return renderer ? renderer->getScreenHeight() : 0;
}

std::array<hud::HudButton*, 6> GameWorld::hudButtons() const {
    return {returnToPibButton.get(), pauseButton.get(),         rewindButton.get(),
            rewindForwardButton.get(), rewindCancelButton.get(), rewindAcceptButton.get()};
}

void GameWorld::setState(s32 newState) {
    // Pause stopped Pib's loop sounds; they only come back when play resumes from the pause menu.
    if (state == STATE_PAUSED && newState == STATE_PLAY)
        hero->resumeLoopSounds();
    // Resuming into any overview state (10 to 12) shows the path cursor again if it showed when
    // the game paused.
    if (state == STATE_PAUSED && newState >= STATE_ZOOM_OUT && newState <= STATE_ZOOM_IN && cursorShownBeforePause &&
        pathCursor)
        pathCursor->setVisible(true, false);
    state = newState;
    switch (newState) {
    case STATE_EGG_CAM:
        readyDismissed = false;
        cameraFollowSpeed = configReal("pib.game.eggcam.interpolation_speed");
        centreOnPib();
        break;
    case STATE_START_ZOOM: {
        playScreenEffect("level_start");
        darkness = 0;
        zoomProgress = configReal("pib.game.level_start_zoom.distance");
        zoomPan = qx::math::Vector3(0.0f, 0.0f, 0.0f);
        setSpriteFiltering(true);
        const f32 frames = configReal("pib.game.level_start_zoom.duration") * f32(host.getFrameRate());
        // A zoom of no duration ends on its first frame.
        zoomStep = frames > 0.0f ? zoomProgress / frames : std::max(zoomProgress, 1.0f);
        break;
    }
    case STATE_END_FADE:
        darkness = 0;
        // Integer quarter of the fade speed: 16 gives a step of 4.
        endFadeStep = getFadeSpeed() / 4;
        playScreenEffect("level_end");
        break;
    case STATE_ZOOM_OUT:
        setSpriteFiltering(true);
        scrollReturnTimer = 0;
        pointerOnPlayfield = false;
        if (pathCursor && pathCursor->isVisible())
            pathCursor->setVisible(false, false);
        break;
    default:
        break;
    }
}

bool GameWorld::update(f32 dt) {
    if (state == STATE_NONE)
        return false;
    if (worldEffect)
        worldEffect->setEnabled(darkness < 200);
    updateMusicFade();
    updateReturnToPibButton();
    for (hud::HudButton* button : hudButtons())
        if (button) {
            button->setMaxAlpha(hudAlpha);
            button->update(input.pointer, input.click);
        }
    shoebox->update(dt);
    if (snowLayers)
        snowLayers->update(dt);
    // During rewind Pib's running flag is left as it was.
    if (state != STATE_REWIND) {
        // A sticky run can only be switched on by the button.
        if (hero->stickyRun)
            hero->running = hero->running || input.strong.down;
        else
            hero->running = input.strong.down;
    }
    if (level)
        level->updateTileAnimations();
    eggs.update();
    if (isCutScene()) {
        placeMovieBars();
    } else {
        items.update();
        eggCounter->update();
    }

    // When the egg cam, play, a menu or rewind answers true, update returns at once, so the
    // camera, layers, HUD particles and autosave below are skipped that frame.
    switch (state) {
    case STATE_EGG_CAM:
        if (updateEggCam())
            return true;
        break;
    case STATE_PLAY:
        if (updatePlay())
            return true;
        break;
    case STATE_PAUSED:
    case STATE_GAME_OVER:
        if (inGameMenus && inGameMenus->update())
            return true;
        break;
    case STATE_RETURN_TO_PIB:
        updateReturnToPib();
        break;
    case STATE_START_ZOOM:
        updateStartZoom();
        break;
    case STATE_END_FADE:
        updateEndFade();
        break;
    case STATE_RESTART:
        updateRestart();
        break;
    case STATE_REWIND:
        if (updateRewind(dt))
            return true;
        break;
    case STATE_ZOOM_OUT:
        updateZoomOut();
        break;
    case STATE_ZOOMED_OUT:
        updateZoomedOut();
        break;
    case STATE_ZOOM_IN:
        updateZoomIn();
        break;
    default:
        break;
    }
    if (state == STATE_NONE)
        return false; // the level was left or failed to restart during the step
    if (state == STATE_EGG_CAM || state == STATE_START_ZOOM)
        placeReadyText();

    updateCamera();
    // The camera is handed over as a fraction of the screen size.
    if (worldEffect && screenWidth() > 0 && screenHeight() > 0)
        worldEffect->setCameraPosition(cameraPos.x / f32(screenWidth()), cameraPos.y / f32(screenHeight()));
    for (auto& layer : layers)
        layer->update();
    if (hudParticlesBelow)
        hudParticlesBelow->update();
    if (hudParticlesAbove)
        hudParticlesAbove->update();
    // Autosaves only advance during play.
    if (state == STATE_PLAY)
        takeAutosave(dt);
    // A snow-spot effect that has ended is removed and replaced by the idle one, and the particle
    // manager steps by about one 60 Hz frame.
    if (snowSpotTrigger && !snowSpotTrigger->isActive()) {
        if (auto* particles = qx::engine::particles::ParticleManager::getInstance()) {
            particles->removeTrigger(snowSpotTrigger);
            snowSpotTrigger = nullptr;
            startSnowSpotIdle();
            particles->update(0.0167f, ~0u);
        }
    }
    return true;
}

void GameWorld::updateMusicFade() {
    const f32 ceiling = f32(musicVolumePercent()) / 100.0f;
    // musicFade 1 raises the volume to the profile's ceiling and 2 lowers it to 0; at either end
    // it returns to 0. E.g. step 0.1 and music 80 % reach 0.8 in eight frames.
    if (musicFade == 1) {
        musicVolume = std::clamp(musicVolume + musicFadeStep, 0.0f, ceiling);
        setCategoryVolume(audio::Music, musicVolume);
        if (musicVolume >= ceiling)
            musicFade = 0;
    } else if (musicFade == 2) {
        musicVolume = std::clamp(musicVolume - musicFadeStep, 0.0f, ceiling);
        setCategoryVolume(audio::Music, musicVolume);
        if (musicVolume <= 0.0f)
            musicFade = 0;
    }
}

void GameWorld::beginPlay() {
    cameraFollowSpeed = configReal("pib.game.interpolation_speed");
    for (sprites::ItemSprite* item : items.sprites)
        item->moveIn();
    if (pauseButton)
        pauseButton->show();
    if (rewindButton)
        rewindButton->show();
    for (sprites::MonsterSprite* monster : monsters.sprites)
        monster->beginWalking();
    playSoundCue(audio::CUE_APPEAR);
    startRumble(RUMBLE_PIB_APPEAR);
    setSpriteFiltering(false);
    // Through setState, so the RETURN_TO_PIB state change runs its usual checks.
    setState(STATE_RETURN_TO_PIB);
}

void GameWorld::pause(s32 resume, bool stopMusicNow) {
    // Without in-game menus pause does nothing at all.
    if (!inGameMenus)
        return;
    // As behind the game-over menu, no path preview shows (nor stays frozen
    // mid-fade) behind the pause menu; play shows it again once the pointer
    // is on the level, the overview as it was.
    cursorShownBeforePause = pathCursor && pathCursor->isVisible();
    pointerOnPlayfield = false;
    if (pathCursor)
        pathCursor->setVisible(false, true);
    blurEffect->enable();
    playSoundCue(audio::CUE_POSITIVE_BLEEP);
    // resumeState is what the pause menu returns to; state is set directly, so setState's entry
    // steps do not run here.
    resumeState = resume;
    inGameMenus->showPause(resume);
    state = STATE_PAUSED;
    // Music is cut at once, or faded out through musicFade 2.
    if (stopMusicNow)
        silenceMusic();
    else
        musicFade = 2;
    hero->stopLoopSounds();
}

void GameWorld::pauseIfPlaying() {
    // A Pib who is dying or completing the level is not paused.
    if (state == STATE_PLAY && !hero->isDeadOrCompleting())
        pause(STATE_PLAY, true);
}

void GameWorld::onAppDeactivated() {
    // Play with Pib alive pauses; play while he dies or completes, and the transition states, only
    // silence the music; no level, the menus and rewind keep theirs.
    switch (state) {
    case STATE_PLAY:
        if (hero->isDeadOrCompleting())
            silenceMusic();
        else
            pause(STATE_PLAY, true);
        break;
    case STATE_NONE:
    case STATE_PAUSED:
    case STATE_GAME_OVER:
    case STATE_REWIND:
        break;
    default:
        silenceMusic();
        break;
    }
    // Ambient always stops here and onAppActivated starts it again.
    stopCategory(audio::Ambient);
}

void GameWorld::onAppActivated() {
    // States whose music was silenced on deactivation fade it back in from zero; menus, rewind, no
    // level and live play leave it.
    switch (state) {
    case STATE_NONE:
    case STATE_PAUSED:
    case STATE_GAME_OVER:
    case STATE_REWIND:
        break;
    case STATE_PLAY:
        if (!hero->isDeadOrCompleting())
            break;
        [[fallthrough]];
    default:
        musicVolume = 0.0f;
        musicFade = 1;
        break;
    }
    playAmbient();
}

void GameWorld::showGameOver() {
    if (!inGameMenus)
        return;
    // The menu covers the level: no path preview shows behind its buttons.
    // Play after a rewind shows it again once the pointer is on the level.
    pointerOnPlayfield = false;
    if (pathCursor)
        pathCursor->setVisible(false, true);
    blurEffect->enable();
    inGameMenus->showGameOver();
    // Set directly, not through setState.
    state = STATE_GAME_OVER;
}

s32 GameWorld::musicVolumePercent() {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Without a progress store the music runs at 100 %.
    return store ? store->musicVolume : 100;
}

bool GameWorld::soundEffectsOn() {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Without a progress store sound effects are on.
    return !store || store->sfxOn;
}

void GameWorld::requestRestart(bool restart) {
    achievements::countTryAgain();
    // From the overview, directly or paused from it, the restart fade starts from full darkness
    // (255), otherwise from 0.
    const bool zoomedOut =
        state == STATE_ZOOMED_OUT || (state == STATE_PAUSED && resumeState == STATE_ZOOMED_OUT);
    darkness = zoomedOut ? 255 : 0;
    restartMusic = restart;
    // Set directly, not through setState; restartMusic is left for the restart step to read.
    state = STATE_RESTART;
}

void GameWorld::onScreenSizeChanged() {
    // Nothing is laid out again unless the screen size really changed.
    if (screenWidth() == lastScreenWidth && screenHeight() == lastScreenHeight)
        return;
    if (inGameMenus)
        inGameMenus->updateLayout();
    if (eggCounter)
        layoutItemBar();
    for (hud::HudButton* button : hudButtons())
        if (button)
            button->layout();
    prepareZoom();
    centreOnPib();
    lastScreenWidth = screenWidth();
    lastScreenHeight = screenHeight();
}

void GameWorld::playAmbient() {
    audio::AudioManager* audioManager = audio::AudioManager::getInstance();
    // In world 1 during the winter season the winter ambient replaces the host's world ambient;
    // the waterfall ambient is added whenever world 1 has waterfalls.
    if (levelId.world == 1 && utils::isWinterSeason()) {
        if (audioManager)
            audioManager->playAmbient(audio::AMBIENT_WINTER);
    } else {
        host.playWorldAmbient(levelId.world);
    }
    if (levelId.world == 1 && !waterfalls.empty() && audioManager)
        audioManager->playAmbient(audio::AMBIENT_WATERFALL);
}

void GameWorld::playSoundCue(audio::SoundCueID cue) {
    // With sound effects off the host is not told of the cue either.
    if (!soundEffectsOn())
        return;
    host.onSoundCue(cue);
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->playCue(cue);
}

void GameWorld::stopSoundCue(audio::SoundCueID cue) {
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->stopCue(cue);
}

void GameWorld::playJingle(s32 jingle) {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Jingles follow the music switch; without a store they play.
    if (store && !store->musicOn)
        return;
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->playJingle(jingle);
}

void GameWorld::stopMusic() { stopCategory(audio::Music); }

// The music keeps running at volume zero and any fade stops, whereas stopMusic stops the whole
// category.
void GameWorld::silenceMusic() {
    musicVolume = 0.0f;
    musicFade = 0;
    setCategoryVolume(audio::Music, 0.0f);
}

void GameWorld::playLevelMusic() { host.playLevelMusic(levelId); }

void GameWorld::stopCategory(audio::AudioCategory category) {
    // Without an audio manager this does nothing, as does setCategoryVolume.
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->stop(category);
}

void GameWorld::setCategoryVolume(audio::AudioCategory category, f32 volume) {
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->setVolume(category, volume);
}

} // namespace pibwren::game
