/*
 * Builds fixed-function lights and tracks which of the device's eight light slots each one holds.
 * A HardwareLight keeps a device light description and its slot. enable picks and switches on the
 * slot, and apply fills in position or direction and sends the light to that slot. LightTable
 * hands out slots first-free and drives enable when lights are added, removed, reapplied or
 * disabled.
 */
#include "qx/engine/renderer/HardwareLight.h"

#include <cmath>
#include <limits>

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

namespace {
f32 maxRange() {
    // The square root of the largest float (about 1.8e19) is the biggest range whose square still
    // fits in an f32.
    static const f32 range = std::sqrt(std::numeric_limits<f32>::max());
    return range;
}
} // namespace

HardwareLight::HardwareLight(s32 k) : kind(k) {
    light = gfx::Light();
    light.range = maxRange();
    // Constant attenuation 1 with no linear or quadratic term means no falloff with distance.
    light.attenuation0 = 1.0f;
    light.attenuation1 = 0.0f;
    light.attenuation2 = 0.0f;
}

void HardwareLight::setColor(const ColorRGBA& c) {
    const f32 r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
    // For colour (255, 128, 0) each channel becomes 1.0, 0.502 or 0.0. Kind 0 gets only that
    // diffuse colour, kinds 1 and 2 get diffuse and specular, and kind 3 gets only specular.
    if (kind == 3) {
        light.diffuse.r = light.diffuse.g = light.diffuse.b = 0.0f;
    } else {
        light.diffuse.r = r;
        light.diffuse.g = g;
        light.diffuse.b = b;
    }
    if (kind >= 1 && kind <= 3) {
        light.specular.r = r;
        light.specular.g = g;
        light.specular.b = b;
    } else {
        light.specular.r = light.specular.g = light.specular.b = 0.0f;
    }
}

void HardwareLight::setAttenuation(f32 constant, f32 linear, f32 quadratic) {
    light.attenuation0 = constant;
    light.attenuation1 = linear;
    light.attenuation2 = quadratic;
}

void HardwareLight::apply(const math::Vector3& position, const math::Vector3& direction) {
    gfx::Device* d = gfx::currentDevice();
    if (!d || slot < 0) return;
    if (kind == 2 || kind == 3) {
        light.type = gfx::LightType::Directional;
        light.position = {};
        light.direction = {direction.x, direction.y, direction.z};
    } else {
        light.type = gfx::LightType::Point;
        light.position = {position.x, position.y, position.z};
        light.direction = {};
    }
    d->setLight(u32(slot), light);
}

void HardwareLight::enable(s32 newSlot) {
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    if (newSlot == -1) {
        // The slot number is left as it is, so a later apply still writes to that slot.
        if (slot >= 0) d->lightEnable(u32(slot), false);
        return;
    }
    slot = newSlot;
    d->lightEnable(u32(slot), true);
}

void LightTable::clear() { lights.fill(nullptr); }

bool LightTable::addLight(HardwareLight* light) {
    if (!light) return false;
    for (s32 i = 0; i < SLOTS; ++i)
        if (!lights[i]) {
            lights[i] = light;
            // Without a device, enable does nothing and the light's slot stays -1, but the entry
            // is still taken and true is returned.
            light->enable(i);
            return true;
        }
    return false;
}

bool LightTable::removeLight(HardwareLight* light) {
    for (auto& l : lights)
        if (l && l == light) {
            l->enable(-1);
            l = nullptr;
            return true;
        }
    return false;
}

void LightTable::reapplyAll() {
    for (s32 i = 0; i < SLOTS; ++i)
        if (lights[i]) lights[i]->enable(i);
}

void LightTable::disableAll() {
    for (auto* l : lights)
        if (l) l->enable(-1);
}

} // namespace qx::engine::renderer
