#pragma once
// The renderer calls of the frame, in one place.
#include "qx/code/Types.h"

namespace qx::app {

class AppInterface;

namespace frame_renderer {

bool exists();
// Creates the renderer unless one exists.
bool create(bool emulateSmallScreen, bool ios2xMode);
void destroy();
void setMaxRenderSize(s32 width, s32 height);
void setClearColorBlack();
void update(f32 elapsedSeconds);
bool isHalfRate();
// beginFrame; each viewport (begin, the game's render, the HUD bracket on
// the last, end); endFrame.
void renderFrame(AppInterface* app);
bool present();
// The renderer's own device hooks.
void onDeviceCreated();
bool onDeviceReset();
void onDeviceLost();
void onDeviceDestroyed();
// The resource registry's broadcasts of the same events.
void broadcastDeviceCreated();
void broadcastDeviceReset();
void broadcastDeviceLost();
void broadcastDeviceDestroyed();
// Multisampling as the renderer asks for it.
bool isMultisampleEnabled();
u32 getMultisampleType();
bool isPostProcessingInUse();

} // namespace frame_renderer
} // namespace qx::app
