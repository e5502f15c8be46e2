#pragma once
// The device a drawing benchmark draws on: the renderer made and a hidden
// 880 x 660 device of that back end opened and announced to it, as the
// application frame does. Empty (with the benchmark skipped) when no device
// can be made here.
#include "platform/gfx/Device.h"
#include "qx/engine/renderer/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace bench {

inline std::unique_ptr<platform::gfx::Device> openDevice(bool opengl, benchmark::State& state) {
    qx::engine::renderer::Renderer::createInstance(false, false);
    platform::gfx::DeviceSettings s;
    s.width = 880;
    s.height = 660;
    s.hidden = true;
    std::string error;
    if (opengl) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto device = opengl ? platform::gfx::Device::createOpenGL(s, &error) : platform::gfx::Device::createNull(s);
    if (!device || !device->open(nullptr)) {
        state.SkipWithError(("no device: " + error).c_str());
        return nullptr;
    }
    qx::engine::renderer::Renderer::getInstance()->onDeviceCreated();
    qx::engine::renderer::Renderer::getInstance()->onDeviceReset();
    return device;
}

} // namespace bench
