/*
 * Handles fog records and the per-scene update and render loop. A fog holds five Hermite curves,
 * sampled at scene time, for its color channels and its start and end distances. `loadFogs` reads
 * a counted list and `selectFog` gives the renderer the fog with a matching id. `updateAll`
 * advances scene time by speed times frame time, then updates each instance. `renderAll` draws
 * every instance with one shared context, then flushes the transparent queue and clears the fog.
 */
#include "qx/engine/scene/Scene.h"

#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene/FileRead.h"
#include "qx/engine/scene/Instance.h"

#include <algorithm>

namespace qx::engine::scene {

namespace {

f32 valueAt(const animation::HermiteFloatControllerPtr& curve, f32 time) {
    // A missing curve reads as 0.
    return curve ? curve->evaluate(time) : 0.0f;
}

u8 channel(const animation::HermiteFloatControllerPtr& curve, f32 time) {
    // The value is clamped before conversion: 300 becomes 255 and -5 becomes 0, and fractions are
    // truncated.
    return u8(std::clamp(valueAt(curve, time), 0.0f, 255.0f));
}

// kind, id and five curves of at least 12 bytes.
constexpr s64 MIN_FOG_BYTES = 8 + 5 * 12;

} // namespace

bool Fog::load(const fs::FilePtr& file, code::ErrorStatus* status) {
    if (!fs::readU32(file, reinterpret_cast<u32*>(&kind)) || !fs::readU32(file, reinterpret_cast<u32*>(&id)))
        return false;
    // Only the kind and id reads can make this return false; how each curve loads is reported
    // through status.
    for (auto* curve : {&red, &green, &blue, &start, &end}) {
        *curve = std::make_shared<animation::HermiteFloatController>();
        (*curve)->load(file, status);
    }
    return true;
}

renderer::ColorRGBA Fog::getColor(f32 time) const {
    return {channel(red, time), channel(green, time), channel(blue, time), 255};
}

f32 Fog::getStart(f32 time) const { return valueAt(start, time); }

f32 Fog::getEnd(f32 time) const { return valueAt(end, time); }

bool Scene::loadFogs(const fs::FilePtr& file) {
    s32 count = 0;
    if (!readCount(file, count, MIN_FOG_BYTES)) return false;
    for (s32 i = 0; i < count; ++i) {
        auto fog = std::make_shared<Fog>();
        code::ErrorStatus status;
        // Each fog's status is discarded. A failed fog stops the loop, and fogs already loaded
        // stay in the list.
        if (!fog->load(file, &status)) return false;
        fogs.push_back(fog);
    }
    return true;
}

void Scene::selectFog(s32 fogId) {
    renderer::Renderer* r = renderer::Renderer::getInstance();
    if (!r) return;
    for (const FogPtr& fog : fogs)
        if (fog->id == fogId) return r->setFog(fog, time);
    r->setFog(nullptr, time);
}

void Scene::updateAll() {
    const renderer::Renderer* r = renderer::Renderer::getInstance();
    // Scene time runs by itself, apart from each instance's animation control.
    time += speed * (r ? r->getFrameTime() : 0.0f);
    for (Instance* instance : instances) instance->update();
}

void Scene::renderAll() {
    RenderContext context;
    context.scene = this;
    // One context is shared by all instances; Instance::render sets its instance field on each
    // call.
    for (Instance* instance : instances) instance->render(&context);
    // The scene's transparent nodes draw while its fog is set; nothing drawn
    // after the scene (2D layers, the HUD) is fogged.
    if (renderer::Renderer* r = renderer::Renderer::getInstance()) {
        r->flushTransparentQueue();
        r->setFog(nullptr);
    }
}

} // namespace qx::engine::scene
