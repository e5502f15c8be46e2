#include "platform/gfx/Device.h"

namespace platform::gfx {

std::unique_ptr<Device> Device::createOpenGL(const DeviceSettings&, std::string* error) {
    if (error) *error = "OpenGL back end not built";
    return nullptr;
}

}  // namespace platform::gfx
