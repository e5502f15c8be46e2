#pragma once
// The OpenGL side of effect programs, called by the OpenGL device with its
// context current.
#include "platform/gfx/Effect.h"

#include <string>

namespace platform::gfx {

// Compiles and links the program's sources; the reason in *error on failure.
bool glCompileEffectProgram(Program& program, std::string* error);
void glReleaseEffectProgram(Program& program);
// Makes the program current for the next draw (after the device applied its
// states and bound the stage textures) and uploads its values.
void glUseEffectProgram(Program& program, const Device& device);

}  // namespace platform::gfx
