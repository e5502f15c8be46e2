#pragma once
// The dotted trail that runs ahead of Pib along a found path: a particle
// trigger that follows a position stepping from cell to cell along the
// direction bits of the game world's path finder.
//
// The game world calls `start` when a new path is found from Pib's cell and
// `step` once per frame after; the trail ends by itself at the target, where
// the path has no direction. The trigger belongs to the particle manager:
// when the manager drops its triggers the tracer is told with
// `forgetTrigger`, and a trigger the manager no longer holds is never used.
#include "qx/code/Types.h"
#include "qx/engine/particles/WorldObject.h"

namespace qx::engine::particles {
class ParticleTrigger;
}

namespace pibwren::game {

class PathFinder;

class PathTracer : public qx::engine::particles::WorldObject {
public:
    static constexpr const char* TRIGGER_FILE = "fx/particles/effects/trace.trigger";

    // Inactive at cell (0, 0); creates its trigger (not started) when the
    // particle manager exists.
    explicit PathTracer(PathFinder& finder);
    ~PathTracer() override;
    PathTracer(const PathTracer&) = delete;
    PathTracer& operator=(const PathTracer&) = delete;

    // The centre of Pib's 2 × 2 block at the tracer's cell, in world units.
    qx::math::Vector3 getWorldPosition() const override;

    // Runs the trail from cell (x, y); a running trail stops spawning first.
    void start(s32 x, s32 y);
    // Inactive; the trigger stops spawning. False when there is no trigger.
    bool stop();
    // One cell along the path; at a cell without a direction the trail ends.
    void step();
    // The particle manager dropped the trigger.
    void forgetTrigger() { trigger = nullptr; }

    bool isActive() const { return active; }
    s32 getX() const { return x; }
    s32 getY() const { return y; }
    s32 getStepCount() const { return stepCount; }
    bool hasTrigger() const;

private:
    // The trigger when the manager still holds it, else null.
    qx::engine::particles::ParticleTrigger* liveTrigger() const;
    bool sendTrigger(s32 type);

    PathFinder* finder;
    s32 x = 0;
    s32 y = 0;
    bool active = false;
    s32 stepCount = 0;
    qx::engine::particles::ParticleTrigger* trigger = nullptr;
};

} // namespace pibwren::game
