/*
 * Wraps the renderer singleton so the frame need not check it. Each call looks up
 * Renderer::getInstance and does nothing when there is no renderer; queries then answer false or
 * 0, while present and onDeviceReset answer true. The device events also go out separately through
 * the resource registry's broadcast functions.
 */
#include "qx/app/FrameRenderer.h"

#include "qx/app/Application.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/UpScaler.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/renderer/pp/PostProcessor.h"

#include <algorithm>

namespace qx::app::frame_renderer {

using engine::renderer::D3DResourceRegistry;
using engine::renderer::Renderer;

bool exists() { return Renderer::getInstance() != nullptr; }

bool create(bool emulateSmallScreen, bool ios2xMode) {
    // Succeeds only if creation reports success and an instance is found afterwards.
    return Renderer::createInstance(emulateSmallScreen, ios2xMode) && exists();
}

void destroy() { Renderer::destroyInstance(); }

void setMaxRenderSize(s32 width, s32 height) {
    if (Renderer* r = Renderer::getInstance()) {
        // Without an up-scaler, the size limits are dropped.
        if (engine::renderer::UpScaler* up = r->getUpScaler()) {
            up->maxWidth = width;
            up->maxHeight = height;
        }
    }
}

void setClearColorBlack() {
    if (Renderer* r = Renderer::getInstance()) r->setClearColor(engine::renderer::ColorRGBA(0, 0, 0, 255));
}

void update(f32 elapsedSeconds) {
    if (Renderer* r = Renderer::getInstance()) r->update(elapsedSeconds);
}

bool isHalfRate() {
    Renderer* r = Renderer::getInstance();
    return r && r->halfRate;
}

void renderFrame(AppInterface* app) {
    Renderer* r = Renderer::getInstance();
    if (!r) return;
    r->beginFrame();
    std::vector<engine::renderer::Viewport>& viewports = engine::renderer::getViewports();
    // The game's render runs once per viewport; with no viewports it does not run at all, and only
    // beginFrame and endFrame are called.
    for (size_t i = 0; i < viewports.size(); ++i) {
        const bool last = i + 1 == viewports.size();
        r->beginViewport(viewports[i], last);
        if (app) app->render();
        // The HUD bracket follows only the last viewport, so it is opened once per frame.
        if (last) {
            r->beginHud();
            r->endHud(false);
        }
        r->endViewport(viewports[i]);
    }
    r->endFrame();
}

bool present() {
    Renderer* r = Renderer::getInstance();
    return r ? r->present() : true;
}

void onDeviceCreated() {
    if (Renderer* r = Renderer::getInstance()) r->onDeviceCreated();
}

bool onDeviceReset() {
    Renderer* r = Renderer::getInstance();
    return r ? r->onDeviceReset() : true;
}

void onDeviceLost() {
    if (Renderer* r = Renderer::getInstance()) r->onDeviceLost();
}

void onDeviceDestroyed() {
    if (Renderer* r = Renderer::getInstance()) r->onDeviceDestroyed();
}

void broadcastDeviceCreated() { D3DResourceRegistry::onDeviceCreated(); }
void broadcastDeviceReset() { D3DResourceRegistry::onDeviceReset(); }
void broadcastDeviceLost() { D3DResourceRegistry::onDeviceLost(); }
void broadcastDeviceDestroyed() { D3DResourceRegistry::onDeviceDestroyed(); }

bool isMultisampleEnabled() {
    Renderer* r = Renderer::getInstance();
    return r && r->isMultisampleEnabled();
}

// The multisample type is the number of samples per pixel.
u32 getMultisampleType() {
    Renderer* r = Renderer::getInstance();
    // A negative sample count is reported as 0.
    return r ? u32(std::max(r->getMultisampleCount(), 0)) : 0;
}

bool isPostProcessingInUse() {
    Renderer* r = Renderer::getInstance();
    // Requires both a post-processor and its active flag.
    return r && r->getPostProcessor() && r->getPostProcessor()->active;
}

} // namespace qx::app::frame_renderer
