/*
 * Walks a particle trigger along a found path: `start` sets the cell, and each `step` reads the
 * finder's direction bits for that cell and moves one cell, ending the trail where no direction is
 * left. Every use of the trigger first asks the particle manager whether it still holds it.
 */
#include "pibwren/game/PathTracer.h"

#include "pibwren/game/PathFinder.h"
#include "qx/engine/particles/ParticleManager.h"

namespace pibwren::game {

using qx::engine::particles::ParticleManager;
using qx::engine::particles::ParticleTrigger;

PathTracer::PathTracer(PathFinder& finder_) : finder(&finder_) {
    if (ParticleManager* manager = ParticleManager::getInstance())
        trigger = manager->createTrigger(TRIGGER_FILE, this, 1.0f, 0xffffffffu, -1);
}

PathTracer::~PathTracer() {
    // The trigger follows this object: it must not outlive it.
    if (ParticleTrigger* live = liveTrigger())
        ParticleManager::getInstance()->removeTrigger(live);
}

qx::math::Vector3 PathTracer::getWorldPosition() const {
    // Cell (2, 3) gives (96, -128, 0): cells are 32 units, grid y grows down while world y grows
    // up, and the + 1 reaches the block's centre.
    return qx::math::Vector3(32.0f * static_cast<f32>(x + 1), -32.0f * static_cast<f32>(y + 1), 0.0f);
}

ParticleTrigger* PathTracer::liveTrigger() const {
    ParticleManager* manager = ParticleManager::getInstance();
    return trigger && manager && manager->containsTrigger(trigger) ? trigger : nullptr;
}

bool PathTracer::hasTrigger() const { return liveTrigger() != nullptr; }

bool PathTracer::sendTrigger(s32 type) {
    ParticleTrigger* live = liveTrigger();
    if (live)
        live->trigger(type);
    return live != nullptr;
}

void PathTracer::start(s32 cellX, s32 cellY) {
    if (active)
        sendTrigger(qx::engine::particles::TriggerType_Stop);
    active = true;
    x = cellX;
    y = cellY;
    // A step count of 1 marks a fresh trail, so the first `step` after `start` sends the start
    // trigger.
    stepCount = 1;
}

bool PathTracer::stop() {
    active = false;
    return sendTrigger(qx::engine::particles::TriggerType_Stop);
}

void PathTracer::step() {
    if (!active)
        return;
    if (stepCount == 1)
        sendTrigger(qx::engine::particles::TriggerType_Start);
    ++stepCount;
    // consume is false so tracing never drops the path; PATH_LONG is masked off, and any bit
    // combination not listed keeps the position.
    switch (finder->getDirection(x, y, false) & ~PATH_LONG) {
    case 0: stop(); break;
    case PATH_UP: --y; break;
    case PATH_RIGHT: ++x; break;
    case PATH_UP | PATH_RIGHT: --y; ++x; break;
    case PATH_DOWN: ++y; break;
    case PATH_LEFT: --x; break;
    case PATH_UP | PATH_LEFT: --y; --x; break;
    default: break;
    }
}

} // namespace pibwren::game
