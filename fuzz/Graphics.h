#pragma once
// An open null graphics device, for readers that make device resources.
#include <memory>

#include "platform/gfx/Device.h"

namespace qx::fuzz {

inline platform::gfx::Device& nullDevice() {
    static std::unique_ptr<platform::gfx::Device> device = [] {
        platform::gfx::DeviceSettings settings;
        settings.width = 64;
        settings.height = 64;
        settings.hidden = true;
        auto d = platform::gfx::Device::createNull(settings);
        d->open(nullptr);
        return d;
    }();
    return *device;
}

} // namespace qx::fuzz
