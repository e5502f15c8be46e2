// The default link: the particle manager singleton.
#include "qx/engine/anim2d/ParticleLink.h"

#include "qx/engine/particles/ParticleManager.h"

namespace qx::engine::anim2d {

namespace {

using particles::ParticleManager;
using particles::ParticleTrigger;

// Null when no manager instance exists.
ParticleTrigger* createFromManager(const std::string& file, const particles::WorldObject* parent) {
    ParticleManager* manager = ParticleManager::getInstance();
    return manager ? manager->createTrigger(file, parent, 1.0f, 0xFFFFFFFFu, -1) : nullptr;
}

// Unlike isInManager, this does not consult the manager; it goes straight to the trigger.
void triggerIt(ParticleTrigger* trigger, s32 type) { trigger->trigger(type); }

ParticleTrigger* cloneIt(ParticleTrigger* trigger) { return trigger->cloneIntoManager(true); }

// False when the manager is gone, as well as when it no longer lists the trigger.
bool isInManager(const ParticleTrigger* trigger) {
    const ParticleManager* manager = ParticleManager::getInstance();
    return manager && manager->containsTrigger(trigger);
}

const ParticleLink managerLink{createFromManager, triggerIt, cloneIt, isInManager};
// Points at the manager link until setParticleLink installs another.
const ParticleLink* current = &managerLink;

} // namespace

// Only the pointer is kept, so a custom link must stay alive while it is installed; null restores
// the manager link.
void setParticleLink(const ParticleLink* link) { current = link ? link : &managerLink; }
const ParticleLink* getParticleLink() { return current; }

} // namespace qx::engine::anim2d
