#pragma once
// A display that goes away under the game: an X server or Wayland compositor
// that ends or crashes, a remote display that drops, a logout that leaves the
// session's programs running. Xlib's own answer is to call exit(), whose
// static destructors then close the window and its OpenGL context on the dead
// connection, where Xlib waits for an answer for ever, one core busy; SDL's
// Wayland driver turns it into its quit event, as if the window were closed.
// Instead the game says so in one line on standard error and ends at once
// with status 1, touching nothing of the display. Saves are written whole to
// a side file and renamed over the old one as they happen, so none is torn; a
// side file being written in that instant is removed by the next start.
#include <string>

struct SDL_Window;

namespace platform::host {

// The status the game ends with when its display goes away.
inline constexpr int EXIT_DISPLAY_LOST = 1;

// The line said on standard error (without its line end), naming the
// display (DISPLAY or WAYLAND_DISPLAY; null or empty: none named).
std::string displayLostMessage(const std::string& appName, const char* display);

// Readies the line (appName starts it) and, when SDL's video runs on X11,
// takes over Xlib's handler of a lost connection (call after SDL's video has
// started). False when SDL's video is neither X11 nor Wayland, or Xlib's
// handler could not be reached.
bool endWhenTheDisplayGoes(const std::string& appName);

// On Wayland: whether the connection of the window's display has failed
// (asked when SDL's quit event comes, which SDL also sends for that).
bool waylandDisplayFailed(SDL_Window* window);

// Says the line and ends the process with EXIT_DISPLAY_LOST; once the
// process has faulted, holds the calling thread instead (the fault handler
// ends the process: platform/crash/FaultHold.h).
[[noreturn]] void endForLostDisplay();

// Notes the connection to the display of the window (X11 or Wayland) for
// letGoOfTheDisplay. Call once the window exists; null forgets the
// connection (before the window and its display close).
void noteDisplayConnection(SDL_Window* window);

// Async-signal-safe: whether the server of the connection noted has ended
// it (false when none is noted). A box asked for then could only fail, or
// start a program (zenity) that says it cannot open the display.
bool displayConnectionEnded();

// Async-signal-safe: ends the connection noted, so that the display server
// drops the game's windows and its grabs of pointer and keyboard at once. A
// crashed game, frozen in its fault handler, would otherwise keep a full
// screen window and its grab while the crash box is up, and the box could
// not be answered. Threads of the game still at work find the display gone
// and hold (endForLostDisplay); writes on the connection raise no SIGPIPE.
void letGoOfTheDisplay();

} // namespace platform::host
