// The game world's service to the hero: his achievements.
#include "pibwren/game/GameWorld.h"

#include "pibwren/achievements/Achievements.h"

namespace pibwren::game {

void GameWorld::unlockAchievement(s32 id) {
    achievements::unlock(id, true);
    host.onAchievementUnlocked(id);
}

} // namespace pibwren::game
