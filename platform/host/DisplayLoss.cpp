#include "platform/host/DisplayLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform::host {

namespace {

// Xlib's handler of a lost connection: int (*)(Display*). SDL loads Xlib
// itself, so the game neither links it nor needs its headers.
using IoErrorHandler = int (*)(void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);

// Written when the handler is taken over, read when the display goes: no
// allocation then.
char gLine[512] = {};
pid_t gGame = 0;

int onDisplayLost(void*) {
    // A process forked from the game (the X11 message box) shares this
    // handler: its own connection went the same way, and the game says it.
    if (::getpid() != gGame)
        ::_exit(EXIT_DISPLAY_LOST);
    endForLostDisplay();
}

} // namespace

void endForLostDisplay() {
    std::fflush(stdout);
    const size_t length = std::strlen(gLine);
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::write(STDERR_FILENO, gLine + done, length - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // No destructor may run: each would talk to the dead display. The lock
    // on the save folder ends with the process.
    ::_exit(EXIT_DISPLAY_LOST);
}

std::string displayLostMessage(const std::string& appName, const char* display) {
    return appName + ": the display " + (display && *display ? std::string(display) + " " : std::string()) +
           "went away (its server ended, or the connection to it broke); the game ends";
}

bool endWhenTheDisplayGoes(const std::string& appName) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "wayland") == 0) {
        const char* named = SDL_getenv("WAYLAND_DISPLAY");
        const std::string line = displayLostMessage(appName, named && *named ? named : "wayland-0") + "\n";
        std::snprintf(gLine, sizeof gLine, "%s", line.c_str());
        return true;
    }
    if (!driver || std::strcmp(driver, "x11") != 0)
        return false;
    // The Xlib that SDL loaded: the handler is one for the whole process.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return false;
    const auto setHandler = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    if (setHandler) {
        const std::string line = displayLostMessage(appName, SDL_getenv("DISPLAY")) + "\n";
        std::snprintf(gLine, sizeof gLine, "%s", line.c_str());
        gGame = ::getpid();
        setHandler(&onDisplayLost);
    }
    ::dlclose(xlib); // still loaded by SDL
    return setHandler != nullptr;
}

bool waylandDisplayFailed(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.display)
        return false;
    // The libwayland-client that SDL loaded.
    void* client = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!client)
        return false;
    using GetError = int (*)(void*);
    const auto getError = reinterpret_cast<GetError>(::dlsym(client, "wl_display_get_error"));
    const bool failed = getError && getError(info.info.wl.display) != 0;
    ::dlclose(client);
    return failed;
}

} // namespace platform::host
