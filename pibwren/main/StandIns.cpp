#include "pibwren/main/StandIns.h"

#include "pibwren/main/GameFlow.h"

namespace pibwren::main {

bool LevelStandIn::startLevel(const levels::LevelID& id) {
    unloadLevel();
    level_ = levels::loadLevel(id);
    if (!level_) {
        flow_.setState(GameFlow::STATE_LEAVE_GAME);
        return false;
    }
    levelID_ = id;
    return true;
}

bool LevelStandIn::update(f32 dt) {
    (void)dt;
    if (level_)
        level_->updateTileAnimations();
    return true;
}

void MenuStandIn::enter(s32 reason) {
    lastEntryReason = reason;
    flow_.setState(GameFlow::STATE_MENU);
}

} // namespace pibwren::main
