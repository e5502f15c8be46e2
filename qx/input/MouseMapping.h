#pragma once
// How window pixels become game coordinates: the back buffer's fit into
// the window, then the renderer's small-screen emulation or its up-scale
// factor.
#include "qx/code/Types.h"

namespace qx::input {

struct MouseMapping {
    bool smallScreen = false;  // two stacked screens, only the lower one takes input
    f32 scaleX = 1.0f;
    f32 scaleY = 1.0f;
    // The back buffer's size: the picture is fitted into the window's
    // client area as it is now (its shape kept, bars on the other sides), so
    // window pixels are mapped onto it first. 0 without a device.
    s32 backBufferWidth = 0;
    s32 backBufferHeight = 0;
};

MouseMapping currentMouseMapping();

} // namespace qx::input
