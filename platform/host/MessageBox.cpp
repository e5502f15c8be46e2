#include "platform/host/MessageBox.h"

#include <SDL.h>
#include <pthread.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/Window.h"

namespace platform::host {

namespace {

// The process showing a box in this thread (0: none). SDL shows a box from a
// child it forks (its own X11 box, or a program such as zenity). Such a child
// would outlive a killed game, keeping the box and the game's black window on
// screen; so, forked while a box is shown, it is made to end with the game.
// The child is a copy of the forking thread and sees that thread's value, so
// forks in other threads are left alone.
thread_local pid_t tBoxShower = 0;
// Whether that child must draw in C.UTF-8 rather than the environment's
// locale (see environmentLocaleIsUtf8).
thread_local bool tBoxWantsUtf8 = false;

// The box's child draws its text in the character set of the locale the
// environment names. The texts are UTF-8: in a locale that is not (unset,
// "C", or one that is not installed) X11 stops at the first letter outside
// ASCII, and a German box loses most of its words.
bool environmentLocaleIsUtf8() {
    const locale_t named = ::newlocale(LC_ALL_MASK, "", locale_t(0));
    if (!named)
        return false;
    const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, named), "UTF-8") == 0;
    ::freelocale(named);
    return utf8;
}

void endBoxChildWithTheGame() {
    const pid_t shower = tBoxShower;
    if (shower == 0)
        return;
    tBoxShower = 0;
    // Sent when the forking thread ends, which waits for the box: so when
    // the game ends. A game that ended before this line is not our parent.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != shower)
        ::_exit(1);
    // Only the child's environment changes: the game's own stays as it was.
    static char utf8[] = "LC_ALL=C.UTF-8";
    if (tBoxWantsUtf8)
        ::putenv(utf8);
}

// Shows the box with its child processes tied to this process.
void showBoxOverGame(SDL_Window* owner, const std::string& title, const std::string& text) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, endBoxChildWithTheGame); });
    tBoxShower = ::getpid();
    tBoxWantsUtf8 = !environmentLocaleIsUtf8();
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), owner);
    tBoxShower = 0;
}

} // namespace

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
    showBoxOverGame(getSdlWindow(owner), title, text);
}

} // namespace platform::host
