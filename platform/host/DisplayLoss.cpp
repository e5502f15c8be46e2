#include "platform/host/DisplayLoss.h"

#include <SDL.h>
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
    if (::getpid() == gGame) {
        std::fflush(stdout);
        const size_t length = std::strlen(gLine);
        for (size_t done = 0; done < length;) {
            const ssize_t n = ::write(STDERR_FILENO, gLine + done, length - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }
    // No destructor may run: each would talk to the dead display. The lock
    // on the save folder ends with the process.
    ::_exit(EXIT_DISPLAY_LOST);
}

} // namespace

std::string displayLostMessage(const std::string& appName, const char* display) {
    return appName + ": the display " + (display && *display ? std::string(display) + " " : std::string()) +
           "went away (the X server ended or the connection to it broke); the game ends";
}

bool endWhenTheDisplayGoes(const std::string& appName) {
    const char* driver = SDL_GetCurrentVideoDriver();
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

} // namespace platform::host
