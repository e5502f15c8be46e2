/*
 * Loads a trigger file's emitter settings, scales them, and turns them into ParticleEmitter
 * objects that are started, stopped and killed together. Loading goes through the manager: its
 * cache may hand back ready settings. Otherwise the binary or XML reader fills a TriggerData, the
 * event's particle budget is set, and createEmitters or addEmitter build the emitters. A trigger
 * without a scene positions, updates and renders its emitters itself; one with a scene only adds
 * them to it on start. Each emitter in the list has this trigger as owner until deleteEmitters
 * clears it.
 */
#include "qx/engine/particles/ParticleTrigger.h"

#include "qx/engine/particles/ParticleManager.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"

#include <algorithm>

namespace qx::engine::particles {

namespace {

ParticleManager* manager() { return ParticleManager::getInstance(); }

// The manager's baseFolder is joined by plain concatenation with no separator inserted; without a
// manager the name is used as given.
std::string inBaseFolder(const std::string& fileName) {
    ParticleManager* m = manager();
    return m ? m->baseFolder + fileName : fileName;
}

void setBudget(const TriggerData& data) {
    // -1 means no budget, so the manager's budget for the event is left unchanged.
    if (data.budget == -1) return;
    if (ParticleManager* m = manager()) m->setParticleBudget(data.eventName, data.budget);
}

} // namespace

ParticleTrigger::ParticleTrigger(const WorldObject* p, u32 mask) : parent(p), groupMask(mask) {}

ParticleTrigger::ParticleTrigger(scene2d::SceneInterface* s, u32 mask) : scene(s), groupMask(mask) {}

ParticleTrigger::ParticleTrigger(const ParticleTrigger& other)
    : active(other.active), eventName(other.eventName), fileName(other.fileName), parent(other.parent),
      scene(other.scene), scale(other.scale), groupMask(other.groupMask) {
    // Each clone is re-owned by the copy, so the copy's destructor deletes only its own emitters
    // and never the source's.
    for (const ParticleEmitter* e : other.emitters) {
        ParticleEmitter* copy = ParticleEmitter::clone(*e);
        copy->setOwner(this);
        emitters.push_back(copy);
    }
}

ParticleTrigger::~ParticleTrigger() { deleteEmitters(); }

bool ParticleTrigger::load(const std::string& file, f32 s, s32 renderGroup) {
    // The scale is stored before loading because applyScale reads it while the settings are
    // prepared.
    scale = s;
    return loadFromBinary(file, renderGroup);
}

bool ParticleTrigger::loadFromBinary(const std::string& file, s32 renderGroup) {
    ParticleManager* m = manager();
    if (m && m->cacheEnabled) {
        // Settings this method caches were already scaled and had their budget applied when first
        // read, so this path goes straight to createEmitters.
        if (const TriggerData* cached = m->findCachedTrigger(file)) return createEmitters(*cached, renderGroup);
    }
    // Rejected before any file access, so a name cannot reach outside the base folder.
    if (!isDataRelativePath(file)) return false;
    TriggerData data;
    if (!readTriggerBinaryFile(inBaseFolder(file), fs::DATA_FILE_SYSTEM, data)) {
        fs::reportDataFileFailure(inBaseFolder(file));
        return false;
    }
    setBudget(data);
    for (EmitterSettings& s : data.settings)
        applyScale(s);
    // The cache keeps settings scaled by this trigger's scale, and later triggers loading the same
    // file reuse them whatever their own scale.
    if (m && m->cacheEnabled) m->cacheTrigger(file, data);
    return createEmitters(data, renderGroup);
}

bool ParticleTrigger::loadFromXML(const std::string& file, s32 renderGroup) {
    fileName = file;
    if (!isDataRelativePath(file)) return false;
    TriggerData data;
    if (!readTriggerXmlFile(inBaseFolder(file), fs::DATA_FILE_SYSTEM, data)) {
        fs::reportDataFileFailure(inBaseFolder(file));
        return false;
    }
    setBudget(data);
    // Checked after the budget is set, so a file without an event name still applies its budget
    // but builds no emitters and keeps the old ones.
    if (data.eventName.empty()) return false;
    eventName = data.eventName;
    deleteEmitters();
    for (EmitterSettings& s : data.settings) {
        if (s.maxParticles <= 0) continue;
        if (renderGroup != -1) s.renderGroup = s16(renderGroup);
        applyScale(s);
        // A failing emitter stops the loop; emitters built before it stay in the list.
        if (!addEmitter(s)) return false;
    }
    return true;
}

bool ParticleTrigger::addEmitter(const EmitterSettings& settings) {
    // Each emitter takes the current event name, so eventName is set before any emitter is added.
    auto* e = new ParticleEmitter(eventName);
    if (!e->setup(settings)) {
        delete e;
        return false;
    }
    e->setOwner(this);
    emitters.push_back(e);
    return true;
}

bool ParticleTrigger::createEmitters(const TriggerData& data, s32 renderGroup) {
    eventName = data.eventName;
    deleteEmitters();
    // Taken by value so the render group override leaves the cached TriggerData untouched.
    for (EmitterSettings s : data.settings) {
        if (renderGroup != -1) s.renderGroup = s16(renderGroup);
        if (s.maxParticles <= 0) continue;
        if (!addEmitter(s)) return false;
    }
    return true;
}

void ParticleTrigger::deleteEmitters() {
    std::vector<ParticleEmitter*> doomed;
    // Swapping the list out first means any forgetEmitter call reaching this trigger while
    // emitters are removed or deleted edits an empty list, not the one being walked.
    doomed.swap(emitters);
    for (ParticleEmitter* e : doomed) {
        // The emitter leaves whatever scene holds it, even one the trigger no longer knows.
        e->removeFromScene();
        // Cleared before delete so the emitter no longer points at this trigger when it is
        // destroyed.
        e->setOwner(nullptr);
        delete e;
    }
}

void ParticleTrigger::forgetEmitter(ParticleEmitter* emitter) {
    // Erase-remove drops every copy of the pointer; an emitter not in the list leaves it
    // unchanged.
    emitters.erase(std::remove(emitters.begin(), emitters.end(), emitter), emitters.end());
}

void ParticleTrigger::applyScale(EmitterSettings& s) const {
    for (f32* f : {&s.offset.x, &s.offset.y, &s.velocityMinX, &s.velocityMaxX, &s.velocityMinY, &s.velocityMaxY,
                   &s.sizeMinStart, &s.sizeMaxStart, &s.sizeMinEnd, &s.sizeMaxEnd, &s.forceMinX, &s.forceMaxX,
                   &s.forceMinY, &s.forceMaxY, &s.rectMinX, &s.rectMaxX, &s.rectMinY, &s.rectMaxY})
        *f *= scale;
    // Sizes get an extra eighth after the general scale: with scale 2 a size of 16 becomes 32 and
    // then 4.
    for (f32* f : {&s.sizeMinStart, &s.sizeMaxStart, &s.sizeMinEnd, &s.sizeMaxEnd})
        *f *= 0.125f;
}

void ParticleTrigger::trigger(TriggerType type) {
    switch (type) {
        case TriggerType_Start:
            active = true;
            for (ParticleEmitter* e : emitters) {
                // Start adds the emitters to the scene and Kill removes them again.
                if (scene) scene->add(e);
                e->start();
            }
            break;
        case TriggerType_Stop:
            for (ParticleEmitter* e : emitters)
                e->setEmitting(false);
            break;
        case TriggerType_Kill:
            // Kill clears active at once; Stop leaves it, and for a trigger without a scene update
            // clears it once the particles have run out.
            active = false;
            for (ParticleEmitter* e : emitters) {
                e->kill();
                e->removeFromScene();
            }
            break;
        default:
            break;
    }
}

void ParticleTrigger::setOrigin(const math::Vector3& origin) {
    for (ParticleEmitter* e : emitters)
        e->setOrigin(origin);
}

void ParticleTrigger::setDepth(f32 depth) {
    for (ParticleEmitter* e : emitters)
        e->setDepth(depth);
}

void ParticleTrigger::update(f32 dt) {
    // A scene updates its emitters itself, so a scene trigger's active flag changes only through
    // trigger.
    if (scene) return;
    math::Vector3 p;
    if (parent) p = parent->getWorldPosition();
    bool busy = false;
    for (ParticleEmitter* e : emitters) {
        // Only x and y follow the parent, and z is forced to 0; without a parent the emitters keep
        // the origin from setOrigin.
        if (parent) e->setOrigin(math::Vector3(p.x, p.y, 0.0f));
        e->update(dt);
        // One emitter still emitting or holding live particles keeps the trigger active; all
        // stopped with 0 particles gives false.
        busy = busy || e->isEmitting() || e->getParticleCount() > 0;
    }
    active = busy;
}

void ParticleTrigger::render(s32 renderGroup) {
    if (scene) return;
    // -1 matches every render group.
    for (ParticleEmitter* e : emitters)
        if (renderGroup == -1 || e->getRenderGroup() == renderGroup) e->render();
}

std::vector<renderer::TexturePtr> ParticleTrigger::getTextures() const {
    std::vector<renderer::TexturePtr> textures;
    for (const ParticleEmitter* e : emitters)
        textures.push_back(e->getTexture());
    return textures;
}

ParticleTrigger* ParticleTrigger::cloneIntoManager(bool keepParent) {
    auto* copy = new ParticleTrigger(*this);
    // The copy constructor keeps the parent; it is cleared here unless keepParent is set.
    if (!keepParent) copy->parent = nullptr;
    // Without a manager the copy is still returned, and the caller is then its only holder.
    if (ParticleManager* m = manager()) m->addTrigger(copy);
    return copy;
}

} // namespace qx::engine::particles
