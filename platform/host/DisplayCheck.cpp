/*
 * Checks, before anything else starts, whether SDL would fall back to a video driver that shows
 * nothing. checkDisplay starts SDL's video and passes the chosen driver and the SDL_VIDEODRIVER
 * hint to lacksDisplay. It ends the video again, and only then builds the player's message.
 */
#include "platform/host/DisplayCheck.h"

#include <SDL.h>

#include <cstdlib>
#include <sstream>

namespace platform::host {

bool isInvisibleVideoDriver(const std::string& driver) {
    return SDL_strcasecmp(driver.c_str(), "offscreen") == 0 || SDL_strcasecmp(driver.c_str(), "dummy") == 0;
}

bool lacksDisplay(const char* askedDrivers, const char* chosenDriver) {
    // A null driver (video not started) or a visible one answers no: only an invisible choice can
    // mean there is no display.
    if (!chosenDriver || !isInvisibleVideoDriver(chosenDriver))
        return false;
    if (askedDrivers) {
        std::istringstream names(askedDrivers);
        // Each comma-separated name is compared whole, in any case. With SDL_VIDEODRIVER=x11,dummy
        // and dummy chosen, the second name matches, so the user asked for it.
        for (std::string name; std::getline(names, name, ',');)
            if (SDL_strcasecmp(name.c_str(), chosenDriver) == 0)
                return false;
    }
    return true;
}

std::string noDisplayMessage(const std::string& appName, const char* display, const char* waylandDisplay) {
    auto variable = [](const char* name, const char* value) {
        if (!value || !*value)
            return std::string(name) + " is not set";
        return std::string(name) + "=" + value + " cannot be opened";
    };
    return appName + ": there is no display to open the game's window on (" + variable("DISPLAY", display) + ", " +
           variable("WAYLAND_DISPLAY", waylandDisplay) +
           "); start the game in a desktop session, where DISPLAY or WAYLAND_DISPLAY names the display";
}

std::string checkDisplay(const std::string& appName) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return {};
    const char* chosen = SDL_GetCurrentVideoDriver();
    // Read while the video runs: once SDL_QuitSubSystem has run, SDL reports no current driver.
    const bool none = lacksDisplay(SDL_GetHint(SDL_HINT_VIDEODRIVER), chosen);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!none)
        return {};
    return noDisplayMessage(appName, SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"));
}

} // namespace platform::host
