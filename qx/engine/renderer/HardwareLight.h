#pragma once
// The eight hardware light slots of the device and the lights that hold them.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/math/Vector.h"

#include <array>

namespace qx::engine::renderer {

class HardwareLight {
public:
    // Kinds 2 and 3 are directional, the others point lights. Kind 0 has no
    // specular colour, kind 3 no diffuse colour.
    explicit HardwareLight(s32 kind);

    void setColor(const ColorRGBA& color);
    void setAttenuation(f32 constant, f32 linear, f32 quadratic);
    // Sends the light to its slot (nothing without a device or a slot).
    void apply(const math::Vector3& position, const math::Vector3& direction);
    // -1 switches the current slot off (the slot is kept); another value
    // becomes the slot and is switched on. Nothing without a device.
    void enable(s32 slot);

    const platform::gfx::Light& getLight() const { return light; }
    s32 getSlot() const { return slot; }
    s32 getKind() const { return kind; }

private:
    platform::gfx::Light light;
    s32 slot = -1;
    s32 kind;
};

class LightTable {
public:
    static constexpr s32 SLOTS = 8;

    void clear();
    // The first empty entry takes the light, which is enabled in that slot;
    // false when all are taken.
    bool addLight(HardwareLight* light);
    // Switches the light off and empties its entry; false when not held.
    bool removeLight(HardwareLight* light);
    // Enables every held light again in its slot (after a reset).
    void reapplyAll();
    void disableAll();
    HardwareLight* getLight(s32 slot) const { return (slot >= 0 && slot < SLOTS) ? lights[slot] : nullptr; }

private:
    std::array<HardwareLight*, SLOTS> lights{};
};

} // namespace qx::engine::renderer
