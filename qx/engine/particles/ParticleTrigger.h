#pragma once
// One particle effect: the emitters of one trigger file, named after a game
// event, started, stopped and killed together. A trigger either follows a
// parent WorldObject (or none) and updates and draws its own emitters, or
// lives in a 2D scene, which then sorts, updates and draws its emitters among
// its planes. The ParticleManager creates, keeps and deletes triggers.
#include "qx/code/Types.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/particles/TriggerFile.h"
#include "qx/engine/particles/WorldObject.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/scene2d/Scene2D.h"
#include "qx/math/Vector.h"

#include <string>
#include <vector>

namespace qx::engine::particles {

enum TriggerType : s32 {
    TriggerType_Start = 0,
    // Stops spawning; live particles run out.
    TriggerType_Stop = 1,
    TriggerType_Kill = 2,
    TriggerType_Reload = 3,  // does nothing
};

class ParticleTrigger {
public:
    ParticleTrigger(const WorldObject* parent, u32 groupMask);
    ParticleTrigger(scene2d::SceneInterface* scene, u32 groupMask);
    // Copies the state and gives the copy a clone of every emitter (each
    // clone takes its particles from the event budget).
    ParticleTrigger(const ParticleTrigger& other);
    ParticleTrigger& operator=(const ParticleTrigger&) = delete;
    ~ParticleTrigger();

    // Stores the scale, then loadFromBinary. The file name is read below the
    // manager's base folder.
    bool load(const std::string& fileName, f32 scale, s32 renderGroup);
    // A render group other than -1 replaces every emitter's own. False when
    // the file cannot be opened, its name leaves the data folder, or an
    // emitter's texture cannot be had.
    bool loadFromBinary(const std::string& fileName, s32 renderGroup);
    // The same for the XML form; also false without an event name.
    bool loadFromXML(const std::string& fileName, s32 renderGroup);

    void trigger(TriggerType type);
    void trigger(s32 type) { trigger(TriggerType(type)); }
    // Origin of every emitter (a trigger with a parent takes the parent's
    // position instead at each update).
    void setOrigin(const math::Vector3& origin);
    void setOrigin(f32 x, f32 y, f32 z) { setOrigin(math::Vector3(x, y, z)); }
    // Depth of every emitter, re-sorting each in its scene.
    void setDepth(f32 depth);
    // Only without a scene: moves the emitters to the parent and updates
    // them; the trigger turns inactive when none emits or has particles.
    void update(f32 dt);
    // Only without a scene: draws the emitters of that render group (-1: all).
    void render(s32 renderGroup);
    bool isInGroup(u32 mask) const { return (mask & groupMask) != 0; }
    std::vector<renderer::TexturePtr> getTextures() const;
    // A copy appended to the manager's list; its parent is cleared unless keepParent.
    ParticleTrigger* cloneIntoManager(bool keepParent);

    bool createEmitters(const TriggerData& data, s32 renderGroup);
    void deleteEmitters();
    // Scales offsets, velocities, sizes (and by 0.125 more), forces and the
    // emission rectangle by the trigger's scale.
    void applyScale(EmitterSettings& settings) const;

    bool isActive() const { return active; }
    const std::string& getEventName() const { return eventName; }
    const std::string& getFileName() const { return fileName; }
    const WorldObject* getParent() const { return parent; }
    scene2d::SceneInterface* getScene() const { return scene; }
    f32 getScale() const { return scale; }
    u32 getGroupMask() const { return groupMask; }
    const std::vector<ParticleEmitter*>& getEmitters() const { return emitters; }

    // An emitter deleted elsewhere (a scene's destroyAll) leaves the list.
    void forgetEmitter(ParticleEmitter* emitter);

    bool active = false;

private:
    bool addEmitter(const EmitterSettings& settings);

    std::string eventName;
    std::string fileName;
    std::vector<ParticleEmitter*> emitters;
    const WorldObject* parent = nullptr;
    scene2d::SceneInterface* scene = nullptr;
    f32 scale = 1.0f;
    u32 groupMask = 0;
};

} // namespace qx::engine::particles
