// Rewind: the save points the level keeps of itself while it is played, and
// rewind mode, which steps back and forth through them.
#include <algorithm>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Config.h"
#include "qx/engine/particles/ParticleManager.h"

namespace pibwren::game {

namespace {

f32 rewindReal(const char* key) { return utils::getConfigHive()->getReal(key); }
s32 rewindInteger(const char* key) { return utils::getConfigHive()->getInteger(key); }

void writeS32(progress::SavePointPtr& savePoint, s32 value) { savePoint->write(&value, sizeof value); }
// The value, or `fallback` when the block was never written.
s32 readS32(progress::SavePointPtr& savePoint, s32 fallback = 0) {
    s32 value = fallback;
    savePoint->read(&value, sizeof value);
    return value;
}
// A count of entries; a block that was not written counts as none.
s32 readCount(progress::SavePointPtr& savePoint) { return std::max(0, readS32(savePoint)); }

// Rebuilds a container of sprites from `count` saved entries: each made by
// `make`, its animations loaded, then its own block read. Stops at a block
// that cannot be read, so no more entries are rebuilt than were written.
// Each takes the container's default sheet when it has none of its own.
template <typename T, typename Make>
void rebuild(sprites::SpriteContainer<T>& container, progress::SavePointPtr& savePoint, Make make) {
    container.destroyAll();
    const s32 count = readCount(savePoint);
    for (s32 i = 0; i < count; ++i) {
        std::unique_ptr<T> sprite = make();
        sprite->loadAnimations();
        if (!sprite->loadState(savePoint))
            break;
        container.add(sprite.release());
    }
}

template <typename T>
void saveAll(const sprites::SpriteContainer<T>& container, progress::SavePointPtr& savePoint) {
    writeS32(savePoint, s32(container.sprites.size()));
    for (T* sprite : container.sprites)
        sprite->saveState(savePoint);
}

} // namespace

// ------------------------------------------------------------------ save points

void GameWorld::takeAutosave(f32 dt) {
    autosaveTimer -= dt;
    if (autosaveTimer > 0.0f || !hero->isBusy())
        return;
    appendSavePoint();
    autosaveTimer = rewindReal("pib.game.rewind_mode.autosave_timeout");
    if (s32(saveSlots.size()) > rewindInteger("pib.game.rewind_mode.max_saveslots"))
        saveSlots.pop_front();
}

void GameWorld::appendSavePoint() {
    auto savePoint = std::make_shared<progress::SavePoint>();
    saveState(savePoint);
    saveSlots.push_back(std::move(savePoint));
}

void GameWorld::saveState(progress::SavePointPtr& savePoint) {
    savePoint->begin(progress::SavePoint::MODE_WRITE, lastSavePointSize);
    if (level)
        level->saveState(savePoint);
    if (const progress::ProgressStore* store = progress::getProgressStore())
        store->saveCounters(savePoint);
    achievements::saveState(savePoint);
    for (const sprites::ItemSprite* item : items.sprites)
        writeS32(savePoint, item->count);
    writeS32(savePoint, selectedItem);
    writeS32(savePoint, s32(eggs.sprites.size()));
    for (const sprites::EggSprite* egg : eggs.sprites) {
        writeS32(savePoint, egg->x);
        writeS32(savePoint, egg->y);
    }
    hero->saveState(savePoint);
    saveAll(monsters, savePoint);
    saveAll(switchBricks, savePoint);
    saveAll(bridges, savePoint);
    saveAll(crates, savePoint);
    placeableCrate->saveState(savePoint);
    bullet->saveState(savePoint);
    writeS32(savePoint, s32(ghostTraps.size()));
    for (const auto& [cell, trigger] : ghostTraps) { // the map keeps (x, y) ascending
        writeS32(savePoint, cell.first);
        writeS32(savePoint, cell.second);
    }
    for (auto& ghost : ghostSprites)
        ghost->saveState(savePoint);
    writeS32(savePoint, snowSpotTimeout);
    savePoint->finish();
    lastSavePointSize = savePoint->size();
}

void GameWorld::loadState(progress::SavePointPtr& savePoint) {
    savePoint->begin(progress::SavePoint::MODE_READ);
    if (level) {
        level->loadState(savePoint);
        for (gamelayers::TileLayer* layer : tileLayers)
            layer->rebuildQuads();
    }
    if (progress::ProgressStore* store = progress::getProgressStore())
        store->loadCounters(savePoint);
    achievements::loadState(savePoint);
    for (sprites::ItemSprite* item : items.sprites)
        item->setCount(readS32(savePoint, item->count)); // with its badge
    selectedItem = readS32(savePoint, selectedItem);

    hero->x = -100;
    hero->y = -100;
    hero->visible = true;
    eggs.destroyAll();
    const s32 eggCount = readCount(savePoint);
    for (s32 i = 0; i < eggCount; ++i) {
        s32 position[2];
        if (savePoint->read(position, sizeof position) != sizeof position)
            break;
        addEgg(position[0], position[1], true);
    }
    eggsLeft = s32(eggs.sprites.size());

    hero->loadState(savePoint);
    // The bar highlights the saved item again and Pib takes its animation set.
    selectItem();

    // Their frost and splash effects go back to the particle manager first.
    for (sprites::MonsterSprite* monster : monsters.sprites)
        monster->removeParticles();
    rebuild(monsters, savePoint, [&] { return std::make_unique<sprites::MonsterSprite>(this, levelId.world); });
    rebuild(switchBricks, savePoint, [&] { return std::make_unique<sprites::SwitchBrick>(this); });
    rebuild(bridges, savePoint, [&] { return std::make_unique<sprites::BridgeBuilder>(this); });
    rebuild(crates, savePoint, [&] { return std::make_unique<sprites::CrateSprite>(this); });
    placeableCrate->loadState(savePoint);
    bullet->loadState(savePoint);

    // The saved traps get fresh effects; a trap the save point lacks leaves nothing behind.
    deleteGhostTrapEffects();
    const s32 trapCount = readCount(savePoint);
    for (s32 i = 0; i < trapCount; ++i) {
        s32 cell[2];
        if (savePoint->read(cell, sizeof cell) != sizeof cell)
            break;
        startGhostTrapEffect(cell[0], cell[1]);
        ghostTraps.try_emplace({cell[0], cell[1]}, nullptr); // the cell stays dug without its effect
    }
    for (auto& ghost : ghostSprites)
        ghost->loadState(savePoint);

    const s32 before = snowSpotTimeout;
    snowSpotTimeout = readS32(savePoint, snowSpotTimeout);
    if (before <= 0 && snowSpotTimeout > 0)
        startSnowSpotIdle();
    else if (before > 0 && snowSpotTimeout <= 0)
        replaceSnowSpotEffect("");
}

// ------------------------------------------------------------------ rewind mode

void GameWorld::enterRewindMode(bool force) {
    if (force)
        rewindEnabled = true;
    if (state == STATE_REWIND || !rewindEnabled)
        return;
    // Forced by the game-over menu before any save point was taken: there is
    // nothing to go back to, and Pib is dead, so the game-over menu stays.
    if (force && saveSlots.empty()) {
        if (state != STATE_GAME_OVER)
            showGameOver();
        return;
    }
    rewindEffect->enable();
    spawnRewindFlash();
    autosaveTimer = rewindReal("pib.game.rewind_mode.autosave_timeout");
    rewindSlot = s32(saveSlots.size()) - 1;
    setState(STATE_REWIND);
    if (pathFinder)
        pathFinder->reset();
    if (pathTracer)
        pathTracer->stop();
    scrollReturnTimer = 0;
    stopSoundCue(audio::CUE_FLY);
    if (force) {
        // Undoes what Pib's death took away, so play goes on as after a
        // rewind from play: the item bar, the zoom, the HUD buttons, and Pib
        // among the level's sprites rather than above the darkening.
        playLevelMusic();
        hudAlpha = 255.0f;
        zoomAllowed = isZoomUseful();
        for (sprites::ItemSprite* item : items.sprites)
            item->moveIn();
        if (backSpriteLayer && frontSpriteLayer) {
            frontSpriteLayer->remove(hero.get());
            backSpriteLayer->remove(hero.get());
            backSpriteLayer->insertBefore(&monsters, hero.get());
        }
        if (pauseButton)
            pauseButton->show();
        if (rewindButton)
            rewindButton->show();
        rewindFromGameOver = true;
        autosaveTimer = 0.0f;
        // The dead Pib is no moment of the history: the newest save point is
        // shown at once, even when there is no older one to step back to.
        loadState(saveSlots[size_t(rewindSlot)]);
    } else {
        appendSavePoint();
        rewindSlot = s32(saveSlots.size()) - 1;
        rewindFromGameOver = false;
    }
    rewindCommand = REWIND_NONE;
    rewindTargetSlot = std::max(0, rewindSlot - rewindInteger("pib.game.rewind_mode.skip_slots") - 1);
    rewindSkipTimer = rewindReal("pib.game.rewind_mode.skip_slot_timeout");
    for (hud::HudButton* button : {rewindForwardButton.get(), rewindCancelButton.get(), rewindAcceptButton.get()})
        if (button)
            button->show();
}

// The flash of entering and leaving rewind mode, at the middle of the screen.
void GameWorld::spawnRewindFlash() {
    spawnEffect(s32(cameraPos.y) + screenHeight() / 2, eventEffects::REWIND_FLASH,
                s32(cameraPos.x) + screenWidth() / 2);
}

bool GameWorld::updateRewind(f32 dt) {
    // The camera follows Pib as in play: the player may scroll away, and it
    // returns to him when the scroll hold runs out.
    updateCameraScroll();
    if (scrollReturnTimer > 0)
        --scrollReturnTimer;
    centreOnPib();
    heroCameraPos = cameraTarget;
    if (pathCursor)
        pathCursor->update(false);
    if (!rewindButton || !rewindForwardButton || !rewindCancelButton || !rewindAcceptButton)
        return false;
    if (returnToPibButton && returnToPibButton->event == hud::HudButton::EVENT_CLICKED) {
        scrollReturnTimer = 0;
        input.click.released = false;
    }
    if (pauseButton && pauseButton->event == hud::HudButton::EVENT_CLICKED) {
        pause(STATE_REWIND, false);
        return true;
    }
    const bool back = rewindButton->event == hud::HudButton::EVENT_HELD || input.left.down || input.rewindEnter.down;
    const bool forward = rewindForwardButton->event == hud::HudButton::EVENT_HELD || input.right.down;
    const bool accept = rewindAcceptButton->event == hud::HudButton::EVENT_CLICKED || input.use.pressed;
    const bool cancel = rewindCancelButton->event == hud::HudButton::EVENT_CLICKED || input.cancel.pressed;
    // A keep or leave pressed while the picture still slides is not lost: it
    // is done when the slide ends (the last press counts).
    if (accept)
        rewindCommand = REWIND_ACCEPT;
    else if (cancel)
        rewindCommand = REWIND_CANCEL;
    // Lit: held on the pressed frame.
    back ? rewindButton->lockFrame() : rewindButton->unlockFrame();
    forward && !back ? rewindForwardButton->lockFrame() : rewindForwardButton->unlockFrame();

    const s32 skip = rewindInteger("pib.game.rewind_mode.skip_slots");
    const s32 last = s32(saveSlots.size()) - 1;
    if (rewindTargetSlot != rewindSlot) {
        rewindSkipTimer -= dt;
        if (rewindSkipTimer < 0.0f) {
            rewindSkipTimer = rewindReal("pib.game.rewind_mode.skip_slot_timeout");
            if (rewindTargetSlot < rewindSlot)
                rewindBack();
            else
                rewindForward();
            if (rewindSlot == rewindTargetSlot && ((!back && !forward) || rewindSlot <= 0 || rewindSlot >= last)) {
                stopSoundCue(audio::CUE_REWIND);
                playSoundCue(audio::CUE_REWIND_STOP);
            }
        }
        // A target outside the history (it shrank) is given up.
        if (rewindTargetSlot < 0 || rewindTargetSlot > last)
            rewindTargetSlot = rewindSlot;
    } else {
        if (rewindFromGameOver) {
            if (rewindSlot >= 0 && rewindSlot + 1 < s32(saveSlots.size()))
                saveSlots.resize(size_t(rewindSlot + 1));
            rewindFromGameOver = false;
        }
        if (back) {
            rewindTargetSlot = std::max(0, rewindSlot - skip - 1);
            rewindSkipTimer = rewindReal("pib.game.rewind_mode.skip_slot_timeout");
        } else if (forward) {
            rewindTargetSlot = std::max(0, std::min(s32(saveSlots.size()) - 1, rewindSlot + skip + 1));
            rewindSkipTimer = rewindReal("pib.game.rewind_mode.skip_slot_timeout");
        } else if (rewindCommand == REWIND_ACCEPT) {
            rewindCommand = REWIND_NONE;
            acceptRewind();
            stopSoundCue(audio::CUE_REWIND);
            playSoundCue(audio::CUE_POSITIVE_BLEEP);
        } else if (rewindCommand == REWIND_CANCEL) {
            rewindCommand = REWIND_NONE;
            rewindSlot = s32(saveSlots.size()) - 1;
            if (rewindSlot >= 0)
                loadState(saveSlots[size_t(rewindSlot)]);
            rewindEffect->disable();
            acceptRewind();
            // The same key press must not open the pause menu as well (while
            // it is still held: a key let go during the slide is up).
            if (input.menuOpen.down) {
                input.menuOpen.update(true);
                input.menuOpen.update(true);
            }
            stopSoundCue(audio::CUE_REWIND);
            playSoundCue(audio::CUE_NEGATIVE_BLEEP);
        }
    }
    rewindEffect->setSpeed(rewindTargetSlot != rewindSlot ? 0.06f : 0.01f);
    return false;
}

void GameWorld::rewindBack() {
    if (state != STATE_REWIND)
        return;
    rewindSlot = std::max(0, rewindSlot - 1);
    showRewindSlot();
}

void GameWorld::rewindForward() {
    if (state != STATE_REWIND)
        return;
    rewindSlot = std::max(0, std::min(s32(saveSlots.size()) - 1, rewindSlot + 1));
    showRewindSlot();
}

void GameWorld::showRewindSlot() {
    if (saveSlots.empty())
        return;
    loadState(saveSlots[size_t(rewindSlot)]);
    playSoundCue(audio::CUE_REWIND);
}

void GameWorld::acceptRewind() {
    if (state == STATE_REWIND) {
        if (!saveSlots.empty()) {
            const s32 last = s32(saveSlots.size()) - 1;
            // On the newest slot the save point taken on entering goes.
            saveSlots.resize(size_t(std::max(0, rewindSlot == last ? rewindSlot : rewindSlot + 1)));
        }
        setState(STATE_PLAY);
        spawnRewindFlash();
        for (hud::HudButton* button : {rewindForwardButton.get(), rewindCancelButton.get(), rewindAcceptButton.get()})
            if (button)
                button->hide();
        if (hero->state >= 42 && hero->state <= 47)
            playSoundCue(audio::CUE_TELEWARP_ACTIVATE);
    }
    rewindEffect->disable();
}

} // namespace pibwren::game
