#pragma once
// A display that goes away under the game: an X server that ends or crashes,
// a remote display that drops, a logout that leaves the session's programs
// running. Xlib's own answer is to call exit(), whose static destructors then
// close the window and its OpenGL context on the dead connection, where Xlib
// waits for an answer for ever, one core busy. Instead the game says so in one
// line on standard error and ends at once with status 1, touching nothing of
// the display. Saves are written whole to a side file and renamed over the
// old one as they happen, so none is torn; a side file being written in that
// instant is removed by the next start.
#include <string>

namespace platform::host {

// The status the game ends with when its display goes away.
inline constexpr int EXIT_DISPLAY_LOST = 1;

// The line said on standard error (without its line end).
std::string displayLostMessage(const std::string& appName, const char* display);

// Takes over Xlib's handler of a lost connection, when SDL's video runs on
// X11 (call after SDL's video has started). appName starts the line. False
// when SDL's video is not X11, or Xlib's handler could not be reached.
bool endWhenTheDisplayGoes(const std::string& appName);

} // namespace platform::host
