// The game world's lookups, camera placement, level effects and small
// switches shared by the rules, the sprites and the camera code.
#include <algorithm>
#include <cmath>

#include "pibwren/game/GameWorld.h"
#include "pibwren/input/ActionFlag.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Renderer.h"

namespace pibwren::game {

namespace {

using qx::engine::particles::ParticleManager;
using qx::engine::particles::ParticleTrigger;

constexpr f32 EFFECT_SCALE = 1.3333334f;

// A started effect at a pixel position, left to the particle manager.
void startEffectAt(const std::string& file, f32 x, f32 y) {
    ParticleManager* particles = ParticleManager::getInstance();
    if (!particles)
        return;
    if (ParticleTrigger* trigger = particles->createTrigger(file, nullptr, EFFECT_SCALE, ~0u, -1)) {
        trigger->setOrigin(x, -y, 0.0f);
        trigger->trigger(qx::engine::particles::TriggerType_Start);
    }
}

// The first sprite on the grid, other than exclude, whose box of w x h pixels
// holds the centre of the cell.
template <typename T>
T* spriteAtCell(const sprites::SpriteContainer<T>& container, s32 column, s32 row, const sprites::Sprite* exclude,
                s32 w, s32 h) {
    // The cell's centre, 16 pixels in from its top-left corner on each axis; the test below is
    // half-open, so a sprite at x covers centres from x up to x + w - 1.
    const s32 cx = column * GameWorld::CELL + 16, cy = row * GameWorld::CELL + 16;
    // Only sprites whose position is a whole number of cells pass isOnGrid, so a sprite that is
    // part way between cells is never returned.
    for (T* sprite : container.sprites)
        if (sprite != exclude && GameWorld::isOnGrid(*sprite) && cx >= sprite->x && cx < sprite->x + w &&
            cy >= sprite->y && cy < sprite->y + h)
            return sprite;
    return nullptr;
}

} // namespace

// A coordinate passes when it is an exact multiple of CELL. With C++ remainder a negative multiple
// also passes, while -1 leaves a nonzero remainder.
bool GameWorld::isOnGrid(const sprites::Sprite& sprite) { return sprite.x % CELL == 0 && sprite.y % CELL == 0; }

sprites::CrateSprite* GameWorld::crateAt(s32 column, s32 row, const sprites::Sprite* exclude) const {
    // Cells outside the level, or a call before a level exists, find nothing.
    if (!level || column < 0 || row < 0 || column >= level->width || row >= level->height)
        return nullptr;
    // A crate's box is 64 by 64 pixels, so it is returned for every grid cell whose centre lies
    // within 64 pixels right of and below its corner.
    return spriteAtCell(crates, column, row, exclude, 64, 64);
}

sprites::SwitchBrick* GameWorld::switchBrickAt(s32 column, s32 row, const sprites::Sprite* exclude) const {
    if (!level || column < 0 || row < 0 || column >= level->width || row >= level->height)
        return nullptr;
    // A switch brick's box is 32 wide and 64 tall.
    return spriteAtCell(switchBricks, column, row, exclude, 32, 64);
}

sprites::ItemSprite* GameWorld::findItem(s32 type) const {
    // Returns the first match in container order, so with duplicate types a later item is never
    // found.
    for (sprites::ItemSprite* item : items.sprites)
        if (item->type == type)
            return item;
    return nullptr;
}

sprites::ItemSprite* GameWorld::getSelectedItemSprite() const {
    // selectedItem indexes items.sprites. A negative value or one past the end gives nullptr.
    return selectedItem >= 0 && selectedItem < s32(items.sprites.size()) ? items.sprites[size_t(selectedItem)] : nullptr;
}

levels::TileLayerData* GameWorld::getGroundLayer() const {
    // groundLayerIndex is chosen in buildGameLayers and is valid only after it has run.
    return level ? level->getTileLayer(groundLayerIndex) : nullptr;
}

u8 GameWorld::groundTileAt(s32 x, s32 y) const {
    const levels::TileLayerData* layer = getGroundLayer();
    // x and y are pixels, turned into cells by integer division. Without the sign check, x = -5
    // would divide to column 0 and read a real tile. Negative pixels and a missing layer give 0.
    // There is no upper bound check here.
    return layer && x >= 0 && y >= 0 ? layer->get(x / CELL, y / CELL) : 0;
}

u8 GameWorld::groundTileAt2(s32 x, s32 y) const {
    // The same lookup on the second ground layer, whose index is also set by buildGameLayers.
    const levels::TileLayerData* layer = level ? level->getTileLayer(groundLayerIndex2) : nullptr;
    return layer && x >= 0 && y >= 0 ? layer->get(x / CELL, y / CELL) : 0;
}

std::string GameWorld::getWorldName() const { return levels::getWorldName(levelId.world); }

qx::math::Vector3 GameWorld::screenToLevel(s32 sx, s32 sy) const {
    qx::engine::scene::CameraPtr camera = host.getCamera();
    if (!camera)
        return qx::math::Vector3(f32(sx), f32(sy), 0.0f);
    qx::math::Vector3 p = camera->screenToWorld(f32(sx), f32(sy), 0.0f);
    // The camera's world y grows upward. Negating it gives level space, where y grows downward.
    p.y = -p.y;
    return p;
}

qx::math::Vector3 GameWorld::screenToCell(s32 sx, s32 sy) const {
    qx::math::Vector3 p = screenToLevel(sx, sy);
    // floor rather than truncation, so a point half a cell left of the level gives cell -1, not 0.
    p.x = std::floor(p.x / f32(CELL));
    p.y = std::floor(p.y / f32(CELL));
    return p;
}

void GameWorld::centreOnPib(const sprites::Sprite* sprite) {
    if (!sprite) {
        // When called without a sprite, the camera is left alone while Pib is dead or completing
        // or while the scroll-return timer still runs. This keeps a player's scroll until that
        // timer ends.
        if (hero->isDeadOrCompleting() || scrollReturnTimer > 0)
            return;
        sprite = hero.get();
    }
    // Puts the middle of the sprite's 64-pixel box in the middle of the screen. For example, x =
    // 500 on a 1024-wide screen gives 500 - 480 = 20.
    cameraTarget.x = f32(sprite->x) - f32(screenWidth() - 64) * 0.5f;
    cameraTarget.y = f32(sprite->y) - f32(screenHeight() - 64) * 0.5f;
    clampCameraTarget();
}

void GameWorld::clampCameraTarget() {
    // A level no larger than the screen (or by less than a cell) stays at the top left.
    auto clampAxis = [](f32& value, s32 room) {
        // room is the level size minus the screen size. A level of 1000 pixels on a 1024 screen
        // gives -24, which is below CELL, so the value is 0. A level of 2048 gives a range of 0 to
        // 1024.
        value = room < CELL ? 0.0f : std::clamp(value, 0.0f, f32(room));
    };
    clampAxis(cameraTarget.x, levelWidthPx - screenWidth());
    clampAxis(cameraTarget.y, levelHeightPx - screenHeight());
}

void GameWorld::updateCamera() {
    auto ease = [this](f32& value, f32 target) {
        // Each call covers cameraFollowSpeed of the remaining distance. With 0.25, position 0 and
        // target 100, the steps go 25, then 43.75. Within one pixel it snaps, so the easing ends
        // instead of shrinking forever.
        const f32 distance = target - value;
        if (std::fabs(distance) <= 1.0f)
            value = target;
        else
            value += cameraFollowSpeed * distance;
    };
    ease(cameraPos.x, cameraTarget.x);
    ease(cameraPos.y, cameraTarget.y);

    qx::engine::scene::CameraPtr camera = host.getCamera();
    // The position is eased even when there is no camera or renderer, so it stays current for
    // later frames.
    if (!camera || !qx::engine::renderer::Renderer::getInstance())
        return;
    // The eye sits over the middle of the screen's view, floored to whole pixels so the sprites do
    // not shimmer. Its y is negated into camera space, and it is set back by normalCameraDistance.
    qx::math::Vector3 p(std::floor(cameraPos.x) + f32(screenWidth()) * 0.5f,
                        -(std::floor(cameraPos.y) + f32(screenHeight()) * 0.5f), normalCameraDistance);
    if (zoomProgress > 0.0f) {
        // The zoomed-out eye is zoomCentre at zoomOutDistance, moved by zoomPan.
        const qx::math::Vector3 z = qx::math::Vector3(zoomCentre.x, zoomCentre.y, zoomOutDistance) + zoomPan;
        // A linear blend. A progress of 0.5 is halfway between the two eyes, and 1 or more is
        // exactly the zoomed eye.
        p = zoomProgress >= 1.0f ? z : p + (z - p) * zoomProgress;
    }
    camera->position = p;
    // The camera looks straight down onto z = 0. viewDirty makes update() rebuild its view from
    // the new position.
    camera->target = qx::math::Vector3(p.x, p.y, 0.0f);
    camera->viewDirty = true;
    camera->update();
}

void GameWorld::updateReturnToPibButton() {
    // Kept between calls and levels. It records whether the view was dragged since the scroll
    // modifier was last held.
    static bool scrolledAway = false;
    if (input.drag.down)
        scrolledAway = true;
    // Checked after the drag, so a drag made while the modifier is held leaves the flag cleared.
    if (input.scrollModifier.down)
        scrolledAway = false;
    // The flag above is kept up to date even when there is no button.
    if (!returnToPibButton)
        return;
    bool outOfView = false;
    // Outside play and rewind, or while Pib is dead or completing, the button stays hidden.
    if ((state == STATE_PLAY || state == STATE_REWIND) && !hero->isDeadOrCompleting()) {
        const qx::math::Vector3 topLeft = screenToLevel(0, 0);
        const qx::math::Vector3 bottomRight = screenToLevel(screenWidth(), screenHeight());
        // The middle of Pib's 64-pixel box is tested against the level rectangle that the screen
        // corners map to.
        const f32 cx = f32(hero->x + 32), cy = f32(hero->y + 32);
        outOfView = cx < topLeft.x || cx > bottomRight.x || cy < topLeft.y || cy > bottomRight.y;
    }
    setReturnToPibVisible(outOfView && !input.scrollModifier.down && scrolledAway);
}

void GameWorld::setReturnToPibVisible(bool visible) {
    if (returnToPibButton)
        returnToPibButton->visible = visible;
}

namespace eventEffects {

// For example, foundSunSpot(2) gives "effects/found_sun_spot_2.trigger".
std::string foundSunSpot(s32 n) { return "effects/found_sun_spot_" + std::to_string(n) + ".trigger"; }
std::string foundSnowSpot(s32 n) { return "effects/found_snow_spot_" + std::to_string(n) + ".trigger"; }

// Eight fixed files, then one per spot numbered from 1. A count of zero or less adds none, so (2,
// 1) gives 11 files.
std::vector<std::string> eventEffectFiles(s32 sunSpots, s32 snowSpots) {
    std::vector<std::string> files = {ITEM_CANT_PLACE, REWIND_FLASH,      PIB_IN_SUN,        GHOST_TRAP,
                                      SNOW_SPOT_SPAWN, SNOW_SPOT_IDLE,    SNOW_SPOT_TIMEOUT, SNOW_SPOT_REACHED};
    for (s32 n = 1; n <= sunSpots; ++n)
        files.push_back(foundSunSpot(n));
    for (s32 n = 1; n <= snowSpots; ++n)
        files.push_back(foundSnowSpot(n));
    return files;
}

} // namespace eventEffects

bool GameWorld::loadLevelTriggers() {
    ParticleManager* particles = ParticleManager::getInstance();
    // The world number indexes the two tables below directly, so only worlds 1 to 5 are accepted.
    // Entry 0 of each table is empty.
    if (!particles || levelId.world < 1 || levelId.world > 5)
        return false;
    // The paths built below carry no data-root prefix, unlike spawnEffect's, so they rely on this
    // working directory.
    utils::setWorkingDirectoryToDataRoot();
    static const std::vector<std::string> worldEffects[] = {
        {},
        {"bridgebuilder.trigger", "freeze_hit_left.trigger", "freeze_hit_right.trigger", "grab_egg.trigger"},
        {"bridgebuilder.trigger", "grab_egg.trigger", "brick_switch.trigger", "trigger_trap.trigger",
         "set_trap.trigger"},
        {"bridgebuilder.trigger", "grab_egg.trigger", "brick_switch.trigger"},
        {"bridgebuilder.trigger", "bubble_fill_5.trigger", "bubble_fill_10.trigger", "bubble_fill_15.trigger",
         "freeze_hit_left.trigger", "freeze_hit_right.trigger", "grab_egg.trigger", "brick_switch.trigger"},
        {"bridgebuilder.trigger", "freeze_hit_left.trigger", "freeze_hit_right.trigger", "grab_egg.trigger",
         "brick_switch.trigger"},
    };
    static const std::vector<std::string> pibEffects[] = {
        {}, {}, {"land.trigger"}, {"land.trigger"}, {"land.trigger", "bubbledisable.trigger"}, {"land.trigger"},
    };
    auto add = [&](const std::string& file, f32 scale) {
        // A file that fails to load is skipped. Only the triggers that were created are kept for
        // findLevelTrigger.
        if (ParticleTrigger* trigger = particles->createTrigger(file, nullptr, scale, ~0u, -1))
            levelTriggers.push_back(trigger);
    };
    const std::string world = getWorldName();
    // For example, world effects load from "fx/particles/effects/<world
    // name>/bridgebuilder.trigger".
    for (const std::string& file : worldEffects[levelId.world])
        add("fx/particles/effects/" + world + "/" + file, EFFECT_SCALE);
    // These four are shared by every world and use scale 1.0, not EFFECT_SCALE.
    for (const char* file : {"effects/level_start.trigger", "effects/level_end.trigger",
                             "effects/level_end_zoom.trigger", "effects/icon_press.trigger"})
        add(std::string("fx/particles/") + file, 1.0f);
    for (const std::string& file : pibEffects[levelId.world])
        add("fx/particles/pibwren/" + world + "/" + file, EFFECT_SCALE);
    return true;
}

ParticleTrigger* GameWorld::findLevelTrigger(const std::string& name) const {
    ParticleManager* particles = ParticleManager::getInstance();
    // Returns at once when the manager has no trigger by that event name.
    if (!particles || !particles->hasTrigger(name))
        return nullptr;
    for (ParticleTrigger* trigger : levelTriggers)
        if (particles->containsTrigger(trigger) && trigger->getEventName() == name)
            return trigger;
    return nullptr;
}

void GameWorld::playScreenEffect(const std::string& name) {
    if (ParticleTrigger* trigger = findLevelTrigger(name)) {
        // The origin is the middle of the screen, with y negated into particle space.
        trigger->setOrigin(f32(screenWidth()) / 2.0f, -f32(screenHeight()) / 2.0f, 0.0f);
        // Started through the manager by event name, not on the found trigger alone.
        ParticleManager::getInstance()->trigger(name, qx::engine::particles::TriggerType_Start);
    }
}

void GameWorld::playLevelEffectAt(const std::string& name, s32 x, s32 y) {
    if (ParticleTrigger* trigger = findLevelTrigger(name)) {
        // A level pixel position, with y negated as for every pixel origin in this file.
        trigger->setOrigin(f32(x), -f32(y), 0.0f);
        trigger->trigger(qx::engine::particles::TriggerType_Start);
    }
}

// Note the argument order: y, then file, then x. The file is relative to "fx/particles/" under the
// data root. The trigger is not kept.
void GameWorld::spawnEffect(s32 y, const std::string& file, s32 x) {
    ParticleManager* particles = ParticleManager::getInstance();
    if (!particles)
        return;
    if (ParticleTrigger* trigger =
            particles->createTrigger(utils::getDataRoot() + "fx/particles/" + file, nullptr, EFFECT_SCALE, ~0u, -1)) {
        trigger->setOrigin(f32(x), -f32(y), 0.0f);
        trigger->trigger(qx::engine::particles::TriggerType_Start);
    }
}

void GameWorld::startGhostTrapEffect(s32 x, s32 y) {
    ParticleManager* particles = ParticleManager::getInstance();
    if (!particles)
        return;
    ParticleTrigger* trigger = particles->createTrigger(
        utils::getDataRoot() + "fx/particles/" + eventEffects::GHOST_TRAP, nullptr, 1.0f, ~0u, -1);
    if (!trigger)
        return;
    // Placed 16 pixels in from x and y on each axis. The map below is keyed by the plain x and y.
    trigger->setOrigin(f32(x + 16), -f32(y + 16), 0.0f);
    trigger->trigger(qx::engine::particles::TriggerType_Start);
    // A trap dug again on the same cell replaces the effect kept for it.
    if (auto it = ghostTraps.find({x, y}); it != ghostTraps.end() && it->second != trigger)
        particles->removeTrigger(it->second);
    // One trigger per (x, y): the new one takes the entry.
    ghostTraps[{x, y}] = trigger;
}

void GameWorld::removeGhostTrapEffect(s32 x, s32 y) {
    auto it = ghostTraps.find({x, y});
    // An unknown cell is ignored.
    if (it == ghostTraps.end())
        return;
    ParticleManager* particles = ParticleManager::getInstance();
    // The trigger is stopped only while the manager still holds it.
    if (particles && particles->containsTrigger(it->second))
        it->second->trigger(qx::engine::particles::TriggerType_Stop);
    // The entry goes even when there is no manager. The stopped trigger itself is not removed
    // here.
    ghostTraps.erase(it);
}

void GameWorld::deleteGhostTrapEffects() {
    // A stopped effect would glow on for its particles' life where no trap is.
    if (ParticleManager* particles = ParticleManager::getInstance())
        for (const auto& [cell, trigger] : ghostTraps)
            particles->removeTrigger(trigger);
    // The map is emptied even without a manager.
    ghostTraps.clear();
}

void GameWorld::startSnowSpotIdle() {
    ParticleManager* particles = ParticleManager::getInstance();
    if (!particles)
        return;
    // The pointer is kept so that replaceSnowSpotEffect can stop and remove this effect.
    snowSpotTrigger = particles->createTrigger(utils::getDataRoot() + "fx/particles/" + eventEffects::SNOW_SPOT_IDLE,
                                               nullptr, EFFECT_SCALE, ~0u, -1);
    if (snowSpotTrigger) {
        snowSpotTrigger->setOrigin(snowSpotPosition);
        snowSpotTrigger->trigger(qx::engine::particles::TriggerType_Start);
    }
}

void GameWorld::replaceSnowSpotEffect(const std::string& file) {
    ParticleManager* particles = ParticleManager::getInstance();
    if (!particles)
        return;
    if (snowSpotTrigger) {
        snowSpotTrigger->trigger(qx::engine::particles::TriggerType_Stop);
        particles->removeTrigger(snowSpotTrigger);
        snowSpotTrigger = nullptr;
    }
    // An empty file name only clears the current effect.
    if (file.empty())
        return;
    // Unlike startSnowSpotIdle, the new trigger is not stored in snowSpotTrigger.
    if (ParticleTrigger* trigger = particles->createTrigger(utils::getDataRoot() + "fx/particles/" + file,
                                                            nullptr, EFFECT_SCALE, ~0u, -1)) {
        trigger->setOrigin(snowSpotPosition);
        trigger->trigger(qx::engine::particles::TriggerType_Start);
    }
}

void GameWorld::resetLevelEffects() {
    if (shoebox)
        shoebox->removeParticles();
    if (snowLayers)
        snowLayers->removeParticles();
    // The sprites' own particles and the trap map are dropped before the manager is reset.
    ghostTraps.clear();
    host.onParticlesReset();
    if (ParticleManager* particles = ParticleManager::getInstance())
        particles->reset();
    // After the reset, the held trigger pointers are forgotten without any removeTrigger calls.
    snowSpotTrigger = nullptr;
    if (pathTracer)
        pathTracer->forgetTrigger();
    levelTriggers.clear();
}

void GameWorld::setSpriteFiltering(bool smooth) {
    // Either sprite layer may still be null before buildGameLayers has filled it.
    for (gamelayers::SpriteLayer* layer : {backSpriteLayer, frontSpriteLayer})
        if (layer)
            for (sprites::Renderable* drawable : layer->drawables)
                drawable->setSmoothFiltering(smooth);
}

void GameWorld::hideGhostSprites() {
    for (auto& ghost : ghostSprites)
        ghost->visible = false;
}

bool GameWorld::buildGameLayers() {
    waterfalls.clear();
    backSpriteLayer = frontSpriteLayer = nullptr;
    // level must not be null here. With four tile layers the ground is layers 2 and 3; otherwise
    // it is 0 and 1.
    const bool fourLayers = level->tileLayers.size() == 4;
    groundLayerIndex = fourLayers ? 2 : 0;
    groundLayerIndex2 = fourLayers ? 3 : 1;
    const progress::ProgressStore* store = progress::getProgressStore();
    // With no progress store the overlay rules get visual effects level 0.
    gamelayers::TileLayer::setOverlayRules(store ? store->visualEffectsLevel : 0, levelId.world);

    auto addParticles = [this](s32 group) { layers.push_back(std::make_unique<gamelayers::ParticlesLayer>(group)); };
    // Build order: tile, particles 1, tile, back sprites, particles 2, tile, particles 3, tile,
    // front ghosts, particles 4.
    addTileLayer(0);
    addParticles(1);
    addTileLayer(1);
    auto back = std::make_unique<gamelayers::SpriteLayer>();
    // Added in the order listed, with eggs first.
    for (sprites::Renderable* drawable : std::initializer_list<sprites::Renderable*>{
             &eggs, bullet.get(), hero.get(), &monsters, &bridges, placeableCrate.get(), &crates, &switchBricks})
        back->add(drawable);
    backSpriteLayer = back.get();
    layers.push_back(std::move(back));
    addParticles(2);
    addTileLayer(2);
    addParticles(3);
    addTileLayer(3);
    auto front = std::make_unique<gamelayers::SpriteLayer>();
    for (auto& ghost : ghostSprites)
        front->add(ghost.get());
    frontSpriteLayer = front.get();
    layers.push_back(std::move(front));
    addParticles(4);
    // The HUD particle groups 5 and 6 are held apart from layers, not pushed into it.
    hudParticlesBelow = std::make_unique<gamelayers::ParticlesLayer>(5);
    hudParticlesAbove = std::make_unique<gamelayers::ParticlesLayer>(6);

    addLevelTileEffects();
    sprites::SpriteRegistry::reloadParticles();
    return true;
}

void GameWorld::addTileLayer(s32 index) {
    // If create returns null, nothing is added, so tileLayers can hold fewer layers than the level
    // has. layers takes the pointer, and tileLayers keeps a second pointer to the same layer.
    if (gamelayers::TileLayer* layer = gamelayers::TileLayer::create(level->getTileLayer(index))) {
        layers.emplace_back(layer);
        tileLayers.push_back(layer);
    }
}

// Waterfall ends in the forest and bubble chargers in the bubble world.
void GameWorld::addLevelTileEffects() {
    const std::string folder = utils::getDataRoot() + "fx/particles/effects/" + getWorldName() + "/";
    if (levelId.world == 1) {
        // World 1 reads the second ground layer; world 4 below reads the first.
        const levels::TileLayerData* layer = level->getTileLayer(groundLayerIndex2);
        if (!layer)
            return;
        auto isWaterfall = [layer](s32 x, s32 y) {
            const u8 tile = layer->get(x, y);
            return tile == 248 || tile == 249;
        };
        for (s32 y = 0; y < layer->height; ++y)
            for (s32 x = 0; x < layer->width; ++x) {
                if (!isWaterfall(x, y))
                    continue;
                const s32 first = x;
                // x runs to the end of the row's run, and the outer loop carries on after it.
                while (x + 1 < layer->width && isWaterfall(x + 1, y))
                    ++x;
                const f32 py = f32(y * CELL + 26);
                // For a run over columns 3 to 5 in a width of 10, the left effect goes at 3 * CELL
                // and the right at 6 * CELL. A run touching the level's edge gets no effect on
                // that side.
                if (first > 0)
                    startEffectAt(folder + "waterfall_left.trigger", f32(first * CELL), py);
                if (x < layer->width - 1)
                    startEffectAt(folder + "waterfall_right.trigger", f32(x * CELL + CELL), py);
                // The run is stored as its first and last cell.
                waterfalls.push_back({qx::math::Point2(first, y), qx::math::Point2(x, y)});
            }
    } else if (levelId.world == 4) {
        const levels::TileLayerData* layer = level->getTileLayer(groundLayerIndex);
        if (!layer)
            return;
        for (s32 y = 0; y < layer->height; ++y)
            for (s32 x = 0; x < layer->width; ++x)
                if (layer->get(x, y) > 249)
                    startEffectAt(folder + "bubblecharge.trigger", f32(x * CELL + 16), f32(y * CELL + 26));
    }
}

// False when there is no path tracer.
bool GameWorld::stopPathTrail() { return pathTracer && pathTracer->stop(); }

bool GameWorld::pathDirectionAtPib() const {
    if (!pathFinder)
        return false;
    const PathNode* node = pathFinder->getNode(hero->x / CELL, hero->y / CELL);
    // True only for a node with some flag set and bit 0x20 clear. No path finder, or no node at
    // Pib's cell, gives false.
    return node && node->flags != 0 && (node->flags & 0x20) == 0;
}

bool GameWorld::isDirectionHeld() const { return (input.flags & pibwren::input::DIRECTION_FLAGS) != 0; }

qx::math::Point2 GameWorld::getPointerLevelPosition() const {
    const qx::math::Vector3 p = screenToLevel(input.pointer.x, input.pointer.y);
    // Truncated toward zero, not floored as in getPointerCell.
    return {s32(p.x), s32(p.y)};
}

qx::math::Point2 GameWorld::getPointerCell(qx::math::Point2 offset) const {
    // The offset is in screen pixels and is added before the conversion to a cell.
    const qx::math::Vector3 cell = screenToCell(input.pointer.x + offset.x, input.pointer.y + offset.y);
    return {s32(cell.x), s32(cell.y)};
}

s32 GameWorld::getBubbleCount() const {
    for (const sprites::ItemSprite* item : items.sprites)
        if (item->type == sprites::ITEM_BUBBLE && item->availability == 0)
            return item->count;
    return 0;
}

void GameWorld::markTileAnimationsDirty() {
    for (gamelayers::TileLayer* layer : tileLayers)
        layer->markAnimationsDirty();
}

void GameWorld::fadeOutBlur() {
    // Steps down by getFadeSpeed, never below 0. The radius is strength / 100.
    blurStrength = std::clamp(blurStrength - getFadeSpeed(), 0, 255);
    blurEffect->setRadius(f32(blurStrength) / 100.0f);
}

void GameWorld::fadeInBlur() {
    // Capped at 70, so the largest radius is 0.7.
    blurStrength = std::clamp(blurStrength + getFadeSpeed(), 0, 70);
    blurEffect->setRadius(f32(blurStrength) / 100.0f);
}

void GameWorld::lightenDarkness() { darkness = std::clamp(darkness - getFadeSpeed(), 0, 255); }

// Darkness deepens only up to 70 but lightens from as high as 255.
void GameWorld::deepenDarkness() { darkness = std::clamp(darkness + getFadeSpeed(), 0, 70); }

void GameWorld::changeHudAlpha(s32 delta) {
    // Paused from the zoomed-out view counts as zoomed out.
    const bool zoomedOut =
        state == STATE_ZOOMED_OUT || (state == STATE_PAUSED && resumeState == STATE_ZOOMED_OUT);
    // For example, hudAlpha 250 plus a delta of 10 gives 255 in play, but only hudAlphaZoomed when
    // zoomed out.
    hudAlpha = std::clamp(hudAlpha + f32(delta), 0.0f, zoomedOut ? hudAlphaZoomed : 255.0f);
}

void GameWorld::resetMusicFade() {
    musicFade = 0;
    // For example, a setting of 80 percent gives a volume of 0.8.
    musicVolume = f32(musicVolumePercent()) / 100.0f;
}

} // namespace pibwren::game
