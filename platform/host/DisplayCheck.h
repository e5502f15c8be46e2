#pragma once
// Whether the game's window can be seen anywhere. With no display to reach
// (neither DISPLAY nor WAYLAND_DISPLAY: a terminal over ssh, a console, a
// container), SDL falls back to a video driver that draws into memory: the
// game would run unseen, holding its save folder, until someone found and
// killed it. So before anything else starts, the program asks SDL which
// driver it would take. One that shows nothing ("offscreen", "dummy") is
// fine only when the user asked for it in SDL_VIDEODRIVER, as the tests and
// input scripts do.
#include <string>

namespace platform::host {

// The drivers that show nothing (the name as SDL gives it, any case).
bool isInvisibleVideoDriver(const std::string& driver);

// No display: SDL chose an invisible driver that the user's SDL_VIDEODRIVER
// (null: not set; SDL reads a comma-separated list of names) does not name.
// A driver not chosen (null: SDL's video could not start) is no answer.
bool lacksDisplay(const char* askedDrivers, const char* chosenDriver);

// The one line that tells the player, naming DISPLAY and WAYLAND_DISPLAY as
// they are (null: not set).
std::string noDisplayMessage(const std::string& appName, const char* display, const char* waylandDisplay);

// Starts SDL's video just long enough to learn the driver it takes and
// ends it again. The message when there is no display; else empty (also
// when SDL's video cannot start at all, which the window's own start
// reports).
std::string checkDisplay(const std::string& appName);

} // namespace platform::host
