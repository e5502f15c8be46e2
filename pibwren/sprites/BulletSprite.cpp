/*
 * One reusable shot whose behaviour depends on whether the level is in world 3. fire places it and
 * starts a flying animation named by prefix and direction, and update moves it by stepping that
 * animation. For the freeze ray, update also tests the shot's leading edge against the level each
 * time. hit and deactivate end a flight by switching to the inactive animation and parking the
 * shot at (-64, -64). The game world supplies the world number, cell attributes, cues and particle
 * triggers.
 */
#include "pibwren/sprites/BulletSprite.h"

#include "pibwren/game/GameWorld.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"

namespace pibwren::sprites {

BulletSprite::BulletSprite(game::GameWorld* world_) : world(world_) { loadAnimations(); }

bool BulletSprite::isSucker() const { return world->levelId.world == 3; }

void BulletSprite::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    const std::string file = utils::getAnimDataPath() + "misc/" + (isSucker() ? "sucker.anim" : "freezeray.anim");
    setAnimationSet(cache ? cache->getAnimationSet(file) : nullptr);
}

void BulletSprite::render(s32 alpha) {
    if (state != STATE_INACTIVE)
        Sprite::render(alpha);
}

void BulletSprite::renderAt(s32 px, s32 py, s32 alpha) {
    if (state != STATE_INACTIVE)
        Sprite::renderAt(px, py, alpha);
}

void BulletSprite::fire(s32 fromX, s32 fromY, s32 towards) {
    if (towards != DIRECTION_RIGHT && towards != DIRECTION_LEFT)
        return;
    x = fromX;
    y = fromY;
    visible = true;
    direction = towards;
    const std::string prefix = isSucker() ? "sucker_" : "freezeray_";
    // For example, firing left outside world 3 selects "freezeray_left".
    setAnimation(STATE_FLYING, prefix + (towards == DIRECTION_LEFT ? "left" : "right"), 0, false);
}

void BulletSprite::hit(bool onMonster) {
    if (!isSucker()) {
        world->playSoundCue(onMonster ? audio::CUE_FREEZE_O_MATIC : audio::CUE_FREEZE_MISS);
        if (qx::engine::particles::ParticleManager::getInstance()) {
            const char* name = direction == DIRECTION_RIGHT ? "freeze_hit_left" : "freeze_hit_right";
            if (qx::engine::particles::ParticleTrigger* trigger = world->findLevelTrigger(name)) {
                const qx::math::Vector3 at = getWorldPosition();
                trigger->setOrigin(f32(s32(at.x)), f32(s32(at.y)), 0.0f);
                trigger->trigger(qx::engine::particles::TriggerType_Start);
            }
        }
    }
    deactivate();
}

void BulletSprite::deactivate() {
    setAnimation(STATE_INACTIVE, isSucker() ? "sucker_inactive" : "freezeray_inactive", 0, false);
    x = -64;
    y = -64;
    visible = true;
}

bool BulletSprite::update() {
    // Inactive shots do nothing, so a parked shot never tests the level.
    if (state != STATE_FLYING)
        return false;
    // The sucker hits nothing by itself: Pib ends it when he lets go.
    if (isSucker()) {
        stepAnimation(false, false);
        return false;
    }
    // Past the level's edge there is nothing left to hit: the freeze ray ends there.
    const s32 leading = direction == DIRECTION_RIGHT ? x + 64 : x;
    if (!world->isInsideLevelX(leading)) {
        hit(false);
        return false;
    }
    // Two sample rows 32 pixels apart; if either is a solid or egg cell, the shot ends.
    for (s32 row : {y, y + 32}) {
        const u8 attribute = world->getAttribute(leading, row);
        if ((attribute & levels::ATTR_TERRAIN_MASK) == levels::ATTR_SOLID || (attribute & levels::ATTR_EGG)) {
            hit(false);
            return false;
        }
    }
    stepAnimation(false, false);
    return false;
}

} // namespace pibwren::sprites
