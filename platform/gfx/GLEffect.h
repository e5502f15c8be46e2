#pragma once
// The OpenGL side of effect programs, called by the OpenGL device with its
// context current.
#include "platform/gfx/Effect.h"
#include "platform/gfx/GLState.h"

#include <array>
#include <functional>
#include <string>

namespace platform::gfx {

// Compiles and links the program's sources; the reason in *error on failure.
bool glCompileEffectProgram(Program& program, std::string* error);
void glReleaseEffectProgram(Program& program);
// Makes the program current for the next draw (after the device applied its
// states and bound the stage textures) and uploads its values; volume
// textures get their names (uploaded where changed, through the unit given)
// from volumeName.
// fragmentMap turns gl_FragCoord and dFdy of the bound frame buffer into the
// target's own (rows top down): x offset, y scale, y offset, dFdy scale.
void glUseEffectProgram(Program& program, const Device& device, GLState& state, const std::array<f32, 4>& fragmentMap,
                        const std::function<unsigned(const VolumeTexture&, u32 unit)>& volumeName);

// Helpers both OpenGL files use (the device for its own fixed-function
// program, the effects for theirs).
// Compiles both stages and links them; the program's name, or 0 with the
// failing stage ("vertex shader: ", "fragment shader: ", "link: ") and the
// driver's log in *error.
unsigned glBuildProgram(const char* vertexSource, const char* fragmentSource, std::string* error);
// The wrap mode for a texture address state (AddressClamp, AddressMirror, else repeat).
int glWrapMode(u32 address);
// The clip-space shift (x, y) that puts the classic pixel centres (whole
// coordinates) on OpenGL's (half coordinates) for a viewport.
std::array<f32, 2> glPixelOffset(const Viewport& viewport);
// a × b, rows by columns (row vectors, as the transforms are stored).
Matrix multiply(const Matrix& a, const Matrix& b);

}  // namespace platform::gfx
