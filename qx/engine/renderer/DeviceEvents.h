#pragma once
// The device events of a program without the application frame (tools,
// tests, headless runs), wired as the frame wires them: each event reaches
// the renderer first, then every registered resource.
#include "platform/gfx/Device.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/Renderer.h"

namespace qx::engine::renderer {

struct RendererDeviceEvents : platform::gfx::DeviceEventHandler {
    void onDeviceCreated(platform::gfx::Device&) override {
        Renderer::getInstance()->onDeviceCreated();
        D3DResourceRegistry::onDeviceCreated();
    }
    bool onDeviceReset(platform::gfx::Device&) override {
        if (!Renderer::getInstance()->onDeviceReset())
            return false;
        D3DResourceRegistry::onDeviceReset();
        return true;
    }
    void onDeviceLost(platform::gfx::Device&) override {
        Renderer::getInstance()->onDeviceLost();
        D3DResourceRegistry::onDeviceLost();
    }
    void onDeviceDestroyed(platform::gfx::Device&) override {
        Renderer::getInstance()->onDeviceDestroyed();
        D3DResourceRegistry::onDeviceDestroyed();
    }
};

} // namespace qx::engine::renderer
