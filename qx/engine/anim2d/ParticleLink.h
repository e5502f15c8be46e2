#pragma once
// What particle animations ask of the particle system: make a trigger for a
// trigger file that follows an object, trigger it, copy it, and tell whether
// it still lives (the manager may delete triggers on its own). By default
// the particle manager singleton answers; without a manager particle
// animations run their value but show nothing.
#include <string>

#include "qx/code/Types.h"

namespace qx::engine::particles {
class ParticleTrigger;
class WorldObject;
} // namespace qx::engine::particles

namespace qx::engine::anim2d {

struct ParticleLink {
    // A trigger from the file following parent (scale 1, every group, the
    // file's own render group), owned by the manager; null on failure.
    particles::ParticleTrigger* (*createTrigger)(const std::string& file, const particles::WorldObject* parent) =
        nullptr;
    // type 0 starts spawning, 1 stops it.
    void (*trigger)(particles::ParticleTrigger* trigger, s32 type) = nullptr;
    // A copy kept by the manager, following the same parent.
    particles::ParticleTrigger* (*cloneTrigger)(particles::ParticleTrigger* trigger) = nullptr;
    // The trigger is still in the manager's list (and the manager exists).
    bool (*isLive)(const particles::ParticleTrigger* trigger) = nullptr;
};

// Another link (tests); null goes back to the particle manager.
void setParticleLink(const ParticleLink* link);
const ParticleLink* getParticleLink();

} // namespace qx::engine::anim2d
