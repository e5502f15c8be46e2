/*
 * Implements the single particle manager that owns every trigger, fans event names and group masks
 * out to them, and keeps per-event particle budgets and a cache of parsed trigger files. A trigger
 * is built, then loaded, and listed only if the load succeeds. Every teardown path first moves
 * triggers out of the member list and deletes them afterwards. Emitters draw from a budget with
 * requestParticles and give particles back with releaseParticles.
 */
#include "qx/engine/particles/ParticleManager.h"

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"

#include <algorithm>

namespace qx::engine::particles {

namespace {
ParticleManager* g_instance = nullptr;
}

void ParticleManager::createInstance(s32 mode) {
    // A second call keeps the existing instance and ignores the new mode.
    if (!g_instance) g_instance = new ParticleManager(mode);
}

void ParticleManager::destroyInstance() {
    // g_instance is cleared only after delete returns, so triggers deleted by the destructor still
    // find the instance through getInstance.
    delete g_instance;
    g_instance = nullptr;
}

ParticleManager* ParticleManager::getInstance() { return g_instance; }

// Any mode other than 1 selects forces scaled by elapsed time.
ParticleManager::ParticleManager(s32 mode) : perUpdateForces(mode == 1) {}

ParticleManager::~ParticleManager() {
    // Triggers still reach the instance (budgets) while they go.
    std::list<ParticleTrigger*> doomed;
    // The loop deletes from a detached list, so whatever a trigger destructor does to the
    // manager's list cannot invalidate the iteration.
    doomed.swap(triggers);
    for (ParticleTrigger* t : doomed)
        delete t;
    budgets.clear();
    // The cache is dropped only here; reset keeps it.
    cache.clear();
}

ParticleTrigger* ParticleManager::finishCreate(ParticleTrigger* trigger, const std::string& fileName, f32 scale,
                                               s32 renderGroup) {
    // A failed load deletes the trigger without it ever entering the list.
    if (!trigger->load(fileName, scale, renderGroup)) {
        delete trigger;
        return nullptr;
    }
    triggers.push_back(trigger);
    return trigger;
}

ParticleTrigger* ParticleManager::createTrigger(const std::string& fileName, const WorldObject* parent, f32 scale,
                                                u32 groupMask, s32 renderGroup) {
    return finishCreate(new ParticleTrigger(parent, groupMask), fileName, scale, renderGroup);
}

ParticleTrigger* ParticleManager::createTriggerInScene(const std::string& fileName, scene2d::SceneInterface* scene,
                                                       f32 scale, u32 groupMask, s32 renderGroup) {
    return finishCreate(new ParticleTrigger(scene, groupMask), fileName, scale, renderGroup);
}

bool ParticleManager::hasTrigger(const std::string& eventName) const { return getTrigger(eventName) != nullptr; }

ParticleTrigger* ParticleManager::getTrigger(const std::string& eventName) const {
    // Linear scan; with several triggers per event, the earliest listed wins.
    for (ParticleTrigger* t : triggers)
        if (t->getEventName() == eventName) return t;
    return nullptr;
}

bool ParticleManager::containsTrigger(const ParticleTrigger* trigger) const {
    return std::find(triggers.begin(), triggers.end(), trigger) != triggers.end();
}

void ParticleManager::addTrigger(ParticleTrigger* trigger) {
    // Null and already-listed pointers are ignored, so the destructor never deletes one trigger
    // twice.
    if (trigger && !containsTrigger(trigger)) triggers.push_back(trigger);
}

void ParticleManager::trigger(const std::string& eventName, TriggerType type) {
    // Every trigger of that event receives the type, not only the first.
    for (ParticleTrigger* t : triggers)
        if (t->getEventName() == eventName) t->trigger(type);
}

void ParticleManager::startTriggers(u32 mask) {
    for (ParticleTrigger* t : triggers)
        if (!t->isActive() && t->isInGroup(mask)) t->trigger(TriggerType_Start);
}

void ParticleManager::stopTriggers(u32 mask) {
    for (ParticleTrigger* t : triggers)
        if (t->isActive() && t->isInGroup(mask)) t->trigger(TriggerType_Stop);
}

void ParticleManager::update(f32 dt, u32 mask) {
    for (ParticleTrigger* t : triggers)
        if (t->isInGroup(mask) && t->isActive()) t->update(dt);
}

void ParticleManager::render(s32 renderGroup) {
    for (ParticleTrigger* t : triggers)
        if (t->isActive()) t->render(renderGroup);
    // Skipped when the renderer singletons do not exist.
    if (auto* stack = renderer::MatrixStack::getInstance()) stack->resetTextureMatrix();
    if (auto* r = renderer::Renderer::getInstance()) r->setBlendMode(renderer::BLEND_ALPHA);
}

void ParticleManager::removeTriggers(const std::string& eventName) {
    std::list<ParticleTrigger*> doomed;
    for (auto it = triggers.begin(); it != triggers.end();) {
        auto next = std::next(it);
        // splice moves the node into doomed without invalidating next; deletion waits until the
        // walk ends.
        if ((*it)->getEventName() == eventName) doomed.splice(doomed.end(), triggers, it);
        it = next;
    }
    for (ParticleTrigger* t : doomed)
        delete t;
}

void ParticleManager::removeTrigger(ParticleTrigger* trigger) {
    auto it = std::find(triggers.begin(), triggers.end(), trigger);
    // A pointer that is not listed is left undeleted.
    if (it == triggers.end()) return;
    triggers.erase(it);
    delete trigger;
}

void ParticleManager::reset() {
    std::list<ParticleTrigger*> doomed;
    doomed.swap(triggers);
    for (ParticleTrigger* t : doomed)
        delete t;
    budgets.clear();
}

void ParticleManager::setParticleBudget(const std::string& eventName, s32 budget) {
    // A cap below nothing grants nothing.
    budget = std::max(budget, 0);
    auto it = budgets.find(eventName);
    if (it == budgets.end()) budgets.emplace(eventName, budget);
    else if (it->second > budget) it->second = budget;
}

s32 ParticleManager::requestParticles(const std::string& eventName, s32 count) {
    auto it = budgets.find(eventName);
    // An event without an entry is uncapped and gets count back unchanged.
    if (it == budgets.end()) return count;
    if (count <= 0) return 0;
    // Example: with 10 remaining, a request for 4 grants 4 and leaves 6; a request for 15 grants
    // 10 and leaves 0.
    if (it->second >= count) {
        it->second -= count;
        return count;
    }
    const s32 granted = it->second;
    it->second = 0;
    return granted;
}

void ParticleManager::releaseParticles(const std::string& eventName, s32 count) {
    if (count <= 0) return;
    auto it = budgets.find(eventName);
    // A release for an event without an entry is dropped.
    if (it != budgets.end()) it->second += count;
}

s32 ParticleManager::getRemainingBudget(const std::string& eventName) const {
    auto it = budgets.find(eventName);
    // -1 separates "no cap" from an exhausted budget, which reads 0.
    return it == budgets.end() ? -1 : it->second;
}

const TriggerData* ParticleManager::findCachedTrigger(const std::string& fileName) const {
    auto it = cache.find(fileName);
    return it == cache.end() ? nullptr : &it->second;
}

void ParticleManager::cacheTrigger(const std::string& fileName, const TriggerData& data) {
    // emplace keeps an existing entry under the same file name.
    cache.emplace(fileName, data);
}

} // namespace qx::engine::particles
