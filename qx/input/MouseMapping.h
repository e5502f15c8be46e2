#pragma once
// How window pixels become game coordinates: the renderer's small-screen
// emulation or its up-scale factor.
#include "qx/code/Types.h"

namespace qx::input {

struct MouseMapping {
    bool smallScreen = false;  // two stacked screens, only the lower one takes input
    f32 scaleX = 1.0f;
    f32 scaleY = 1.0f;
};

MouseMapping currentMouseMapping();

} // namespace qx::input
