#include "platform/host/MessageBox.h"

#include <SDL.h>
#include <pthread.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/BoxFocus.h"
#include "platform/host/DisplayLoss.h"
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

// A stop request (SIGTERM, SIGINT) while a box is up. In play, SDL's own
// handler turns one into a quit event that the main loop reads, and the game
// ends as when its window is closed. But the thread showing a box waits for
// the box's process, and a quit event waits behind it until someone clicks
// OK. So while a box is up a handler of ours comes first: it ends the box's
// process, so that the box returns as if answered, and hands the request on
// to SDL's handler, so that the game's next look at its events ends it the
// usual way, saves and all. Once a stop was asked for, no further box is
// shown: the game is on its way out.
volatile sig_atomic_t gStopRequested = 0;

// The boxes' processes, one slot for each box shown at once. SDL forks and
// waits for the child itself, so the game never learns its number: the child
// writes it here, into memory shared with the game, as it starts, and then
// looks whether a stop was asked for meanwhile (either the game's handler
// sees the number, or the child sees the request).
constexpr int BOX_SLOTS = 4;
struct SharedWithBoxes {
    std::atomic<int> stopRequested;
    // A box's process found the display gone (see boxLostTheDisplay).
    std::atomic<int> displayLost;
    std::atomic<pid_t> boxes[BOX_SLOTS];
};
SharedWithBoxes* gShared = nullptr;
std::mutex gBoxesLock;
bool gSlotTaken[BOX_SLOTS] = {};
int gBoxesShown = 0;
// The stop requests, each with the handler in force before the first box of
// those shown went up and whether ours is in force now. Each is taken on its
// own: a game started in the background of a script has SIGINT ignored.
struct StopSignal {
    int number;
    struct sigaction before;
    volatile sig_atomic_t ours;
};
StopSignal gStops[] = {{SIGTERM, {}, 0}, {SIGINT, {}, 0}};
// The slot of the box this thread shows (-1: none).
thread_local int tBoxSlot = -1;

static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

void onStopWhileBoxIsUp(int signal);

// Whether a stop request is handed to a function (SDL's handler) rather
// than ending the process at once, as by default, or being ignored.
bool stopGoesToHandler(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void setStopHandler(int signal) {
    struct sigaction ours {};
    ours.sa_handler = onStopWhileBoxIsUp;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    ::sigaction(signal, &ours, nullptr);
}

void onStopWhileBoxIsUp(int signal) {
    const int savedErrno = errno;
    gStopRequested = 1;
    gShared->stopRequested.store(1);
    for (int i = 0; i < BOX_SLOTS; ++i)
        if (const pid_t box = gShared->boxes[i].load(); box > 0)
            ::kill(box, SIGKILL);
    for (const StopSignal& stop : gStops) {
        if (stop.number != signal)
            continue;
        if (stopGoesToHandler(stop.before))
            stop.before.sa_handler(signal);
        // SDL's handler puts itself back in place; ours stays while the box is up.
        if (stop.ours)
            setStopHandler(signal);
    }
    errno = savedErrno;
}

// Takes a slot for the box this thread is about to show and, with the first
// box of those shown at once, puts our stop handler before SDL's.
void boxGoesUp() {
    std::lock_guard guard(gBoxesLock);
    if (!gShared) {
        void* page = ::mmap(nullptr, sizeof(SharedWithBoxes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return; // the boxes are shown as before: stop requests wait for them
        gShared = new (page) SharedWithBoxes{};
    }
    for (int i = 0; i < BOX_SLOTS && tBoxSlot < 0; ++i) {
        if (!gSlotTaken[i]) {
            gSlotTaken[i] = true;
            gShared->boxes[i].store(0);
            tBoxSlot = i;
        }
    }
    if (tBoxSlot < 0 || gBoxesShown++ > 0)
        return;
    // Where a stop request ends the process by itself (before SDL's events
    // start), the box's process ends with it; where it is ignored, it stays so.
    for (StopSignal& stop : gStops) {
        ::sigaction(stop.number, nullptr, &stop.before);
        if (stopGoesToHandler(stop.before)) {
            stop.ours = 1;
            setStopHandler(stop.number);
        }
    }
}

// Frees the slot and, with the last box of those shown at once, gives the
// stop requests back to the handlers that had them.
void boxGoesDown() {
    std::lock_guard guard(gBoxesLock);
    if (tBoxSlot < 0)
        return;
    gShared->boxes[tBoxSlot].store(0);
    gSlotTaken[tBoxSlot] = false;
    tBoxSlot = -1;
    if (--gBoxesShown > 0)
        return;
    for (StopSignal& stop : gStops) {
        if (stop.ours) {
            stop.ours = 0;
            ::sigaction(stop.number, &stop.before, nullptr);
        }
    }
}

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
    // The box's process ends at a stop request of its own (a Ctrl+C reaches
    // the game's whole process group), and tells the game its number so that
    // the game's stop request ends it too. A box asked for after the game's
    // stop request, or once the display is gone (a box's process found it
    // so, or the server has ended the game's own connection: SDL tries
    // another kind when one fails, and zenity would only say that it cannot
    // open the display), is not shown.
    for (const StopSignal& stop : gStops)
        if (stop.ours)
            ::signal(stop.number, SIG_DFL);
    if (tBoxSlot >= 0) {
        gShared->boxes[tBoxSlot].store(::getpid());
        if (gShared->stopRequested.load() || gShared->displayLost.load() || displayConnectionEnded())
            ::_exit(1);
    }
    // Only the child's environment changes: the game's own stays as it was.
    static char utf8[] = "LC_ALL=C.UTF-8";
    if (tBoxWantsUtf8)
        ::putenv(utf8);
}

// Whether the game is already on its way out: a stop request that came
// before our handler took over (while the game starts, say) is SDL's, and
// becomes its quit event only when the events are pumped, which the thread
// running them may do here. The event stays queued for the main loop.
bool quitIsPending() {
    if (::gettid() != ::getpid() || !SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

// Shows the box with its child processes tied to this process.
void showBoxOverGame(SDL_Window* owner, const std::string& title, const std::string& text) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, endBoxChildWithTheGame); });
    boxGoesUp();
    tBoxShower = ::getpid();
    tBoxWantsUtf8 = !environmentLocaleIsUtf8();
    if (!gStopRequested && !quitIsPending()) {
        const BoxFocus focus(title); // where no window manager gives it
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), owner);
    }
    tBoxShower = 0;
    boxGoesDown();
}

} // namespace

void boxLostTheDisplay() {
    if (gShared)
        gShared->displayLost.store(1);
}

void showMessageBox(Window* owner, const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    // Only with a real video driver: the offscreen and dummy drivers have
    // nobody to click the button.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    const bool headless = (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) ||
                          (wanted && (SDL_strcmp(wanted, "offscreen") == 0 || SDL_strcmp(wanted, "dummy") == 0));
    if (headless || gStopRequested) return;
    showBoxOverGame(getSdlWindow(owner), title, text);
}

} // namespace platform::host
