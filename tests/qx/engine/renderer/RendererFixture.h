#pragma once
// A renderer on a device, wired as the application frame wires it: each
// device event reaches the renderer first, then the resource registry.
#include "platform/gfx/Device.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/DeviceEvents.h"
#include "qx/engine/renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qx::engine::renderer::testing {

using FrameEvents = RendererDeviceEvents;

class RendererTest : public ::testing::Test {
protected:
    // Makes the renderer and opens a device of that back end (null or opengl).
    void start(u32 width, u32 height, bool opengl = false, bool emulateSmallScreen = false, bool ios2x = false) {
        Renderer::createInstance(emulateSmallScreen, ios2x);
        renderer = Renderer::getInstance();
        platform::gfx::DeviceSettings s;
        s.width = width;
        s.height = height;
        s.hidden = true;
        if (opengl) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            std::string error;
            device = platform::gfx::Device::createOpenGL(s, &error);
            if (!device) GTEST_SKIP() << "no OpenGL context can be made here: " << error;
        } else {
            device = platform::gfx::Device::createNull(s);
        }
        ASSERT_TRUE(device->open(&events));
    }

    void TearDown() override {
        if (device) device->close();
        device.reset();
        Renderer::destroyInstance();
    }

    platform::gfx::NullDevice& null() { return static_cast<platform::gfx::NullDevice&>(*device); }

    FrameEvents events;
    std::unique_ptr<platform::gfx::Device> device;
    Renderer* renderer = nullptr;
};

} // namespace qx::engine::renderer::testing
