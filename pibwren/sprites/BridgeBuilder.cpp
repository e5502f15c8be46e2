/*
 * Plays its per-world animation once at (x, y) and starts the level's "bridgebuilder" particle
 * effect whenever the animation is at its start. When the animation has run out, it asks the game
 * world to lay the bridge tile at that position and returns true, so its container deletes it.
 */
#include "pibwren/sprites/BridgeBuilder.h"

#include "pibwren/game/GameWorld.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"

namespace pibwren::sprites {

BridgeBuilder::BridgeBuilder(game::GameWorld* world_) : world(world_) { loadAnimations(); }

void BridgeBuilder::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    const std::string file = utils::getAnimDataPath() + "misc/bridgebuilder_" + world->getWorldName() + ".anim";
    setAnimationSet(cache ? cache->getAnimationSet(file) : nullptr);
    selectAnimation("bridgebuilder", false);
}

bool BridgeBuilder::update() {
    if (frameIndex >= frameCount) {
        world->placeBridgeTile(x, y);
        return true;
    }
    if (isAtAnimationStart() && qx::engine::particles::ParticleManager::getInstance())
        if (qx::engine::particles::ParticleTrigger* trigger = world->findLevelTrigger("bridgebuilder")) {
            const qx::math::Vector3 at = getWorldPosition();
            // The origin is cut to whole pixels, so 40.7 becomes 40.0.
            trigger->setOrigin(f32(s32(at.x)), f32(s32(at.y)), 0.0f);
            trigger->trigger(qx::engine::particles::TriggerType_Start);
        }
    stepAnimation(false, false);
    return false;
}

} // namespace pibwren::sprites
