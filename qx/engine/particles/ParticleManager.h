#pragma once
// The one owner of all particle effects: creates triggers from trigger
// files, keeps them in one list, starts, stops and kills them by event name,
// updates them by group mask and draws them by render group. It also keeps
// the particle budget of each game event: a cap on the live particles of all
// emitters of that event, set (or lowered) by trigger files and drawn from
// by emitters. A budget entry outlives the event's triggers; only reset
// clears it.
#include "qx/code/Types.h"
#include "qx/engine/particles/ParticleTrigger.h"
#include "qx/engine/particles/TriggerFile.h"
#include "qx/engine/particles/WorldObject.h"
#include "qx/engine/scene2d/Scene2D.h"

#include <list>
#include <map>
#include <string>

namespace qx::engine::particles {

class ParticleManager {
public:
    // Mode 1: emitters add their external force once per update; otherwise
    // they scale it by the elapsed seconds x 60 (the game passes 0).
    static void createInstance(s32 mode);
    static void destroyInstance();
    static ParticleManager* getInstance();

    // A trigger that follows parent (or none), loaded at that scale and
    // appended inactive; null (and nothing listed) when the load fails.
    ParticleTrigger* createTrigger(const std::string& fileName, const WorldObject* parent, f32 scale,
                                   u32 groupMask, s32 renderGroup);
    // The same for a trigger whose emitters live in a 2D scene.
    ParticleTrigger* createTriggerInScene(const std::string& fileName, scene2d::SceneInterface* scene, f32 scale,
                                          u32 groupMask, s32 renderGroup);
    bool hasTrigger(const std::string& eventName) const;
    // The first listed trigger of that event, or null.
    ParticleTrigger* getTrigger(const std::string& eventName) const;
    bool containsTrigger(const ParticleTrigger* trigger) const;
    // Appends a trigger made elsewhere (cloneIntoManager); the manager owns it.
    void addTrigger(ParticleTrigger* trigger);

    void trigger(const std::string& eventName, TriggerType type);
    // Starts every inactive trigger sharing a bit with mask.
    void startTriggers(u32 mask);
    // Stops every active trigger sharing a bit with mask.
    void stopTriggers(u32 mask);
    void update(f32 dt, u32 mask);
    // Draws every active trigger's emitters of that group (-1: all), then
    // resets the texture transform and the blend mode.
    void render(s32 renderGroup);

    void removeTriggers(const std::string& eventName);
    // A pointer not in the list is ignored.
    void removeTrigger(ParticleTrigger* trigger);
    // Deletes every trigger and clears all budgets.
    void reset();

    // Makes an entry, or lowers the remaining count to budget (never raises it).
    void setParticleBudget(const std::string& eventName, s32 budget);
    // Grants up to count from the event's remaining budget; an event without
    // an entry has no cap.
    s32 requestParticles(const std::string& eventName, s32 count);
    void releaseParticles(const std::string& eventName, s32 count);
    // The remaining count, or -1 when the event has no entry.
    s32 getRemainingBudget(const std::string& eventName) const;

    const TriggerData* findCachedTrigger(const std::string& fileName) const;
    void cacheTrigger(const std::string& fileName, const TriggerData& data);

    bool usesPerUpdateForces() const { return perUpdateForces; }
    const std::list<ParticleTrigger*>& getTriggers() const { return triggers; }

    // Folder in front of every trigger file name (the game's data root).
    std::string baseFolder;
    // Off unless set: then every load reads its file.
    bool cacheEnabled = false;

private:
    explicit ParticleManager(s32 mode);
    ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;
    ParticleTrigger* finishCreate(ParticleTrigger* trigger, const std::string& fileName, f32 scale,
                                  s32 renderGroup);

    std::map<std::string, TriggerData> cache;
    std::list<ParticleTrigger*> triggers;
    std::map<std::string, s32> budgets;
    bool perUpdateForces = false;
};

} // namespace qx::engine::particles
