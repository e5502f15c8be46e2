/*
 * Keeps one process-wide Application pointer, which registerInstance sets and the destructor of
 * any instance clears, along with a list of platform listeners.
 */
#include "qx/app/Application.h"

#include <algorithm>

namespace qx::app {

namespace {
Application* instance = nullptr;
}

Application::~Application() { instance = nullptr; }

Application* Application::getInstance() { return instance; }

bool Application::hasInstance() { return instance != nullptr; }

void Application::registerInstance() { instance = this; }

void Application::registerPlatformCallbackInterface(PlatformCallbackInterface* listener) {
    // There is no duplicate check, and unregistering removes only the first match.
    listeners.push_back(listener);
}

void Application::unregisterPlatformCallbackInterface(PlatformCallbackInterface* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
}

} // namespace qx::app
