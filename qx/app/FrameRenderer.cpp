#include "qx/app/FrameRenderer.h"

#include "platform/gfx/Device.h"
#include "qx/app/Application.h"

namespace qx::app::frame_renderer {

namespace {
bool created = false;
}

bool exists() { return created; }
bool create(bool, bool) {
    created = true;
    return true;
}
void destroy() { created = false; }
void setMaxRenderSize(s32, s32) {}
void setClearColorBlack() {}
void update(f32) {}
bool isHalfRate() { return false; }
void renderFrame(AppInterface* app) {
    // Until the renderer takes over: clear to black around the game's drawing.
    platform::gfx::Device* device = platform::gfx::currentDevice();
    if (device) {
        device->beginScene();
        device->clear(platform::gfx::ClearTarget | platform::gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);
    }
    if (app) app->render();
    if (device) device->endScene();
}
bool present() { return true; }
void onDeviceCreated() {}
bool onDeviceReset() { return true; }
void onDeviceLost() {}
void onDeviceDestroyed() {}
void broadcastDeviceCreated() {}
void broadcastDeviceReset() {}
void broadcastDeviceLost() {}
void broadcastDeviceDestroyed() {}
bool isMultisampleEnabled() { return false; }
u32 getMultisampleType() { return 0; }
bool isPostProcessingInUse() { return false; }

} // namespace qx::app::frame_renderer
