/*
 * Each update of an idle or wiggling egg steps its animation and checks for Pib through
 * tryCollect. When he overlaps it, the egg is reported to the world, its marks are cleared, the
 * grab effect starts and the egg is marked collected. On the next update the world drops
 * unsupported things and update returns true, so the egg is deleted.
 */
#include "pibwren/sprites/EggSprite.h"

#include "pibwren/game/GameWorld.h"
#include "pibwren/resources/Textures.h"
#include "pibwren/utils/Paths.h"

namespace pibwren::sprites {

EggSprite::EggSprite(game::GameWorld* world_) : world(world_) { loadAnimations(); }

void EggSprite::loadAnimations() {
    AnimationCache* cache = AnimationCache::getInstance();
    const std::string file = utils::getAnimDataPath() + "misc/egg_" + world->getWorldName() + ".anim";
    setAnimationSet(cache ? cache->getAnimationSet(file) : nullptr);
    keepTexturesOfSet();
}

bool EggSprite::update() {
    switch (state) {
    case STATE_IDLE:
        if (getRandom().getNext(WIGGLE_CHANCE) == WIGGLE_CHANCE / 2) {
            setAnimation(STATE_WIGGLE, "egg_wiggle", 0, false);
            // The update that starts a wiggle neither steps the animation nor checks for Pib.
            return false;
        }
        stepAnimation(false, false);
        tryCollect();
        return false;
    case STATE_WIGGLE:
        if (frameIndex >= frameCount) {
            setAnimation(STATE_IDLE, "egg_idle", 0, false);
            return false;
        }
        stepAnimation(false, false);
        tryCollect();
        return false;
    case STATE_COLLECTED:
        world->dropUnsupported();
        return true;
    default:
        return false;
    }
}

void EggSprite::tryCollect() {
    const PibSprite& pib = *world->hero;
    if (pib.state == 1 || pib.state == 34 || (pib.state >= 55 && pib.state <= 59))
        return;
    // A strict 64 x 64 overlap: with Pib at x + 64 he only touches the egg and does not collect
    // it.
    if (!(pib.x < x + 64 && pib.x + 64 > x && pib.y < y + 64 && pib.y + 64 > y))
        return;
    world->onEggTaken();
    setAnimation(STATE_COLLECTED, "", 0, false);
    // One point in each of the egg's four cells.
    for (s32 dy : {16, 48})
        for (s32 dx : {0, 32})
            world->clearEggMark(x + dx, y + dy);
    world->playLevelEffectAt("grab_egg", x + 32, y + 32);
}

} // namespace pibwren::sprites
