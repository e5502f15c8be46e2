#include "platform/host/MessageBox.h"

#include <SDL.h>

#include <cstdio>

#include "platform/host/Window.h"

namespace platform::host {

void showMessageBox(Window* owner, const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    // Only with a real video driver: the offscreen and dummy drivers have
    // nobody to click the button.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    const bool headless = (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) ||
                          (wanted && (SDL_strcmp(wanted, "offscreen") == 0 || SDL_strcmp(wanted, "dummy") == 0));
    if (headless) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), getSdlWindow(owner));
}

} // namespace platform::host
