#pragma once
// The fixed-function stages on OpenGL: the states a draw's shaders depend on
// (vertex layout, lighting on or off, the texture stages' operations and
// arguments, alpha test, fog on or off), and GLSL written for exactly those
// states. Each combination the game uses becomes one small program, so a
// pixel runs only the operations of its own stages; the values (transforms,
// colours, alpha reference, fog colour and range...) stay uniforms.
#include "platform/gfx/Device.h"

#include <array>
#include <compare>
#include <string>

namespace platform::gfx {

struct FixedFunctionKey {
    // Vertex: bit 0 colour, 1 normal, 2-4 texture sets (0..4), 5 lighting, 6 specular.
    u32 vertex = 0;
    // Pixel: bits 0-3 active stages, 4 alpha test, 5-8 alpha function, 9 fog.
    u32 pixel = 0;
    // Per active stage: bits 0-4 colour operation, 5-9 alpha operation,
    // 10-12 texture set (4: none), 13 transformed coordinates, 14 a
    // texture is bound, 15 point sampling.
    std::array<u32, MaxStages> stage{};
    // Per active stage: colour argument 1, 2, alpha argument 1, 2 (a byte each).
    std::array<u32, MaxStages> args{};
    auto operator<=>(const FixedFunctionKey&) const = default;
};

// What the device knows about a stage's texture beyond its states.
struct StageTexture {
    bool bound = false;  // a 2D texture the stage can sample
    bool point = false;  // magnified with point filtering
};

// The key of the device's current states.
FixedFunctionKey fixedFunctionKey(const Device& device, const std::array<StageTexture, MaxStages>& textures);

std::string fixedFunctionVertexSource(const FixedFunctionKey& key);
std::string fixedFunctionFragmentSource(const FixedFunctionKey& key);

}  // namespace platform::gfx
