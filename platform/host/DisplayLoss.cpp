#include "platform/host/DisplayLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/crash/FaultHold.h"
#include "platform/host/MessageBox.h"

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

// The file descriptor of the window's display connection (-1: none noted).
std::atomic<int> gDisplayConnection{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

int onDisplayLost(void*) {
    // A process forked from the game (the X11 message box) shares this
    // handler: its own connection went the same way, and the game says it.
    // No other box comes up after it (SDL would try zenity next).
    if (::getpid() != gGame) {
        boxLostTheDisplay();
        ::_exit(EXIT_DISPLAY_LOST);
    }
    endForLostDisplay();
}

} // namespace

void endForLostDisplay() {
    // After a fault the display is let go of on purpose, and the fault
    // handler ends the process with the status of a crash.
    crash::holdIfFaulted();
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

void noteDisplayConnection(SDL_Window* window) {
    gDisplayConnection.store(-1);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info))
        return;
    // The function from the library SDL loaded (ConnectionNumber of Xlib is a
    // macro over its private structure; XConnectionNumber is the same).
    const char* library = nullptr;
    const char* function = nullptr;
    void* display = nullptr;
    if (info.subsystem == SDL_SYSWM_X11) {
        library = "libX11.so.6", function = "XConnectionNumber", display = info.info.x11.display;
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        library = "libwayland-client.so.0", function = "wl_display_get_fd", display = info.info.wl.display;
    }
    void* loaded = display ? ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (!loaded)
        return;
    using GetFd = int (*)(void*);
    if (const auto getFd = reinterpret_cast<GetFd>(::dlsym(loaded, function)))
        gDisplayConnection.store(getFd(display));
    ::dlclose(loaded);
}

bool displayConnectionEnded() {
    const int connection = gDisplayConnection.load();
    if (connection < 0)
        return false;
    // The server's end shows at once as a hang-up on the socket, before the
    // game's own Xlib (or Wayland client) has read from it again.
    pollfd look{connection, POLLRDHUP, 0};
    return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void letGoOfTheDisplay() {
    const int connection = gDisplayConnection.load();
    if (connection < 0)
        return;
    // Writes on the ended connection by threads still at work must not end
    // the process by SIGPIPE before the crash box is answered.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // shutdown, not close: the server sees the end at once even while
    // another thread waits on the connection, and the descriptor's number
    // is not given to another file that the game's Xlib might then write to.
    ::shutdown(connection, SHUT_RDWR);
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
