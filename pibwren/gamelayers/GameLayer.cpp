/*
 * Hidden layers and a missing particle manager both draw nothing; otherwise only this layer's
 * render group is drawn.
 */
#include "pibwren/gamelayers/GameLayer.h"

#include "qx/engine/particles/ParticleManager.h"

namespace pibwren::gamelayers {

void ParticlesLayer::render() {
    if (!visible) return;
    if (auto* manager = qx::engine::particles::ParticleManager::getInstance()) manager->render(renderGroup);
}

} // namespace pibwren::gamelayers
