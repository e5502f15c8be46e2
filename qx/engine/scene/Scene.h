#pragma once
// Fog whose colour (0 to 255 a channel) and distances are keyframe curves,
// and the scene lists: the fogs and instances of a 3D scene, updated and
// drawn together. A material's fog number picks the scene's fog while a
// mesh of the scene is drawn.
#include "qx/code/ErrorStatus.h"
#include "qx/engine/animation/Controllers.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/scene/SceneObject.h"

#include <memory>
#include <vector>

namespace qx::engine::scene {

class Fog;
using FogPtr = std::shared_ptr<Fog>;

class Fog {
public:
    // s32 kind, s32 id, then the curves red, green, blue, start, end. Errors
    // inside the curves are reported through the status only.
    bool load(const fs::FilePtr& file, code::ErrorStatus* status);

    // The curves at a time (time units); channels are clamped to 0..255 and
    // truncated, alpha 255.
    renderer::ColorRGBA getColor(f32 time = 0.0f) const;
    f32 getStart(f32 time = 0.0f) const;
    f32 getEnd(f32 time = 0.0f) const;

    s32 kind = 0;
    s32 id = 0;
    animation::HermiteFloatControllerPtr red, green, blue, start, end;
};

class Instance;

class Scene {
public:
    // u32 count, then that many fog records; the fogs read before a failing
    // one stay.
    bool loadFogs(const fs::FilePtr& file);
    // The first fog with that id to the renderer at the scene's time; none
    // switches fog off.
    void selectFog(s32 id);
    // Advances the scene's clock by the frame time, then updates every instance.
    void updateAll();
    // Draws every instance inside the scene (materials pick its fogs), then
    // its transparent nodes; fog is off afterwards.
    void renderAll();

    std::vector<FogPtr> fogs;
    std::vector<Instance*> instances;
    // The clock of the fog curves, in time units.
    f32 time = 0.0f;
    f32 speed = 30.0f;
};

} // namespace qx::engine::scene
