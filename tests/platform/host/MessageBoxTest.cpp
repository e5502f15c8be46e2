// A game killed, or asked to stop, while its message box is up, on a virtual
// X display with SDL's own X11 box (SDL shows it from a child process it
// forks). Skipped only without Xvfb: on it SDL's box always shows, so a box
// that does not come up is a failure.
#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/folders/UserFolders.h"
#include "platform/host/MessageBox.h"
#include "tests/support/Files.h"
#include "tests/support/Processes.h"
#include "tests/support/VirtualDisplay.h"

namespace {

namespace folders = platform::folders;
using namespace std::chrono_literals;
using qx::test::childrenOf;
using qx::test::defaultSignals;
using qx::test::waitFor;
using qx::test::PROCESS_END;

const char* const BOX_TITLE = "Progress cannot be saved";
const char* const GAME_TITLE = "The game";

// The top-level viewable windows with their titles (there is no window manager).
std::vector<std::pair<Window, std::string>> titledWindows(Display* display) {
    std::vector<std::pair<Window, std::string>> found;
    Window root = 0, parent = 0, *windows = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &windows, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        XTextProperty name{};
        if (XGetWindowAttributes(display, windows[i], &attributes) && attributes.map_state == IsViewable &&
            XGetWMName(display, windows[i], &name) && name.value) {
            found.emplace_back(windows[i], reinterpret_cast<const char*>(name.value));
            XFree(name.value);
        }
    }
    if (windows)
        XFree(windows);
    return found;
}

// The titles of the windows on screen.
std::set<std::string> windowsOnScreen(Display* display) {
    std::set<std::string> titles;
    for (const auto& [window, title] : titledWindows(display))
        titles.insert(title);
    return titles;
}

// The window on screen with this title (0: none).
Window windowTitled(Display* display, const std::string& wanted) {
    for (const auto& [window, title] : titledWindows(display))
        if (title == wanted)
            return window;
    return 0;
}

// A window's pixels, row by row (empty when it cannot be read).
std::vector<unsigned long> picture(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<unsigned long> pixels;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
}

// In a forked game: the X display, the save folder's lock and a window, as
// the game holds them when it shows a box. Ends the process where one fails.
void becomeGame(const std::string& display, const std::string& saves, folders::FolderLock& lock) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // SDL's events take SIGTERM and SIGINT as they do in the game.
    if (lock.acquire(saves, "running.lock") != folders::FolderLock::LOCKED || SDL_Init(SDL_INIT_VIDEO) != 0 ||
        !SDL_CreateWindow(GAME_TITLE, 0, 0, 320, 200, SDL_WINDOW_SHOWN))
        ::_exit(1);
}

// Whether the game's box came up. If not (the game ended first, or its box's
// process hangs), the game is ended and collected.
bool boxComesUp(Display* display, pid_t game) {
    int status = 0;
    const bool shown = waitFor([&] {
        return windowsOnScreen(display).count(BOX_TITLE) == 1 || ::waitpid(game, &status, WNOHANG) == game;
    }) && windowsOnScreen(display).count(BOX_TITLE) == 1;
    if (!shown) {
        ::kill(game, SIGKILL);
        ::waitpid(game, &status, 0);
    }
    return shown;
}

} // namespace

// Killed while its box is up (as a player ends a game that looks frozen),
// the game takes the box and its window off the screen, leaves no process
// behind, and the next start may take the save folder.
TEST(MessageBox, AGameKilledWhileItsBoxIsUpLeavesNothingBehind) {
    qx::test::VirtualDisplay server;
    if (server.name().empty())
        GTEST_SKIP() << "no Xvfb";
    qx::test::ScratchFolder saves{"qx_box"};
    // What the killed game leaves running comes to this process.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    const pid_t game = ::fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        ::alarm(120);
        defaultSignals();
        folders::FolderLock lock;
        becomeGame(server.name(), saves.path(), lock);
        platform::host::showMessageBox(nullptr, BOX_TITLE, "Cannot write save.sav: Read-only file system.");
        ::_exit(2); // the box could not be shown, or was closed
    }
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    int status = 0;
    if (!boxComesUp(display, game)) {
        XCloseDisplay(display);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        FAIL() << "the box did not come up";
    }
    EXPECT_EQ(windowsOnScreen(display), (std::set<std::string>{BOX_TITLE, GAME_TITLE}));
    const std::set<pid_t> boxes = childrenOf(game);
    ASSERT_EQ(boxes.size(), 1u) << "the box's process";
    const pid_t box = *boxes.begin();
    folders::FolderLock next;
    EXPECT_EQ(next.acquire(saves.path(), "running.lock"), folders::FolderLock::HELD) << "the game runs";

    ASSERT_EQ(::kill(game, SIGKILL), 0);
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    EXPECT_TRUE(waitFor([&] { return ::waitpid(box, &status, WNOHANG) == box; }, PROCESS_END)) << "the box outlived the game";
    EXPECT_EQ(childrenOf(::getpid()), std::set<pid_t>{server.serverProcess()}) << "only the X server is left";
    EXPECT_EQ(next.acquire(saves.path(), "running.lock"), folders::FolderLock::LOCKED);
    EXPECT_TRUE(waitFor([&] { return windowsOnScreen(display).empty(); }, PROCESS_END))
        << "left on screen: " << testing::PrintToString(windowsOnScreen(display));

    ::kill(box, SIGKILL);
    ::waitpid(box, &status, 0);
    XCloseDisplay(display);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The box's texts are UTF-8. Shown where the environment's locale is not
// (unset, "C", or one that is not installed), a German box still draws every
// letter: it looks exactly as it does in a UTF-8 locale.
TEST(MessageBox, EveryLetterShowsWhateverTheLocale) {
    qx::test::VirtualDisplay server;
    if (server.name().empty())
        GTEST_SKIP() << "no Xvfb";
    const std::string text = "Das Spiel konnte das zuletzt gewählte Profil nicht lesen (Größe, Übung).";
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    // A window may go between finding it and reading it: that look finds nothing.
    const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The box's picture, shown by a game whose environment names locale.
    auto boxIn = [&](const char* locale) {
        const pid_t game = ::fork();
        if (game == 0) {
            ::alarm(120);
            defaultSignals();
            ::setenv("DISPLAY", server.name().c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_CTYPE");
            ::setenv("LANG", locale, 1);
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                ::_exit(1);
            platform::host::showMessageBox(nullptr, BOX_TITLE, text);
            ::_exit(2);
        }
        std::vector<unsigned long> shown;
        int status = 0;
        if (game > 0) {
            // Drawn once two looks a moment apart agree.
            waitFor([&] {
                const Window box = windowTitled(display, BOX_TITLE);
                std::vector<unsigned long> now = box ? picture(display, box) : std::vector<unsigned long>{};
                const bool settled = !now.empty() && now == shown;
                shown = std::move(now);
                return settled || ::waitpid(game, &status, WNOHANG) == game;
            });
            ::kill(game, SIGKILL);
            ::waitpid(game, &status, 0);
            // The box ends with the game.
            waitFor([&] { return windowTitled(display, BOX_TITLE) == 0; }, PROCESS_END);
        }
        return shown;
    };
    const std::vector<unsigned long> utf8 = boxIn("C.UTF-8");
    if (utf8.empty()) {
        XCloseDisplay(display);
        XSetErrorHandler(previousHandler);
        FAIL() << "the box did not come up";
    }
    for (const char* locale : {"C", "POSIX", "de_DE.ISO-8859-1", "xx_NOWHERE.UTF-8"})
        EXPECT_TRUE(boxIn(locale) == utf8) << "the box differs in the locale " << locale;
    XCloseDisplay(display);
    XSetErrorHandler(previousHandler);
}

// What became of a game that showed a box, as its exit status tells.
enum GameEnd {
    QUIT_EVENT = 10,     // the box returned, and SDL's quit event came
    NO_QUIT_EVENT = 11,  // the box returned, and no quit event came
    LATER_BOX_SHOWN = 12 // a box asked for after the stop request took a second or more
};

// A stop request while the box is up (SIGTERM from a shutdown or kill,
// SIGINT from Ctrl+C): the box goes at once, as if answered, and the request
// reaches the game as SDL's quit event, which ends it the usual way (its main
// loop reads it); no further box is shown. A box that is answered goes on as
// before: no quit event, and a later stop request again becomes one. A stop
// request that came just before the box (still SDL's, not yet its event)
// keeps the box from going up at all. SIGTERM works as well for a game
// started with SIGINT ignored (in the background of a script).
TEST(MessageBox, AStopRequestWhileItsBoxIsUpEndsTheBoxAndReachesTheGame) {
    qx::test::VirtualDisplay server;
    if (server.name().empty())
        GTEST_SKIP() << "no Xvfb";
    qx::test::ScratchFolder saves{"qx_box"};
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);

    struct Case {
        const char* what;
        int signal;  // sent to the game while the box is up; 0: the box is answered
        bool before;        // the game is sent the signal just before it asks for the box
        bool sigintIgnored; // the game starts with SIGINT ignored
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, false, false}, Case{"SIGINT", SIGINT, false, false},
                          Case{"answered", 0, false, false}, Case{"SIGTERM before the box", SIGTERM, true, false},
                          Case{"SIGTERM, SIGINT ignored", SIGTERM, false, true}}) {
        SCOPED_TRACE(c.what);
        const pid_t game = ::fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            ::alarm(60);
            // A game that takes SIGINT, however this test was started.
            defaultSignals();
            if (c.sigintIgnored)
                ::signal(SIGINT, SIG_IGN);
            folders::FolderLock lock;
            becomeGame(server.name(), saves.path(), lock);
            if (c.before)
                ::raise(c.signal);
            platform::host::showMessageBox(nullptr, BOX_TITLE, "Cannot write save.sav: No space left on device.");
            auto quitComes = [](std::chrono::milliseconds limit) {
                return waitFor([] { return SDL_PumpEvents(), SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0; },
                               limit);
            };
            if (quitComes(300ms)) {
                const auto start = std::chrono::steady_clock::now();
                platform::host::showMessageBox(nullptr, BOX_TITLE, "A later box.");
                ::_exit(std::chrono::steady_clock::now() - start < 1s ? QUIT_EVENT : LATER_BOX_SHOWN);
            }
            // Answered: a stop request in play becomes the quit event again.
            ::raise(SIGTERM);
            ::_exit(quitComes(5s) ? NO_QUIT_EVENT : 2);
        }
        int status = 0;
        if (!c.before && !boxComesUp(display, game)) {
            XCloseDisplay(display);
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
            FAIL() << "the box did not come up";
        }
        const std::set<pid_t> boxes = c.before ? std::set<pid_t>{} : childrenOf(game);
        ASSERT_EQ(boxes.size(), c.before ? 0u : 1u) << "the box's process";
        const pid_t box = c.before ? 0 : *boxes.begin();

        if (c.signal != 0 && !c.before) {
            ASSERT_EQ(::kill(game, c.signal), 0);
        } else if (c.signal == 0) {
            // Closed from its title bar, as OK closes it.
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = windowTitled(display, BOX_TITLE);
            close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
            XSendEvent(display, close.xclient.window, False, NoEventMask, &close);
            XFlush(display);
        }
        const bool gameEnded = waitFor([&] { return ::waitpid(game, &status, WNOHANG) == game; }, PROCESS_END);
        EXPECT_TRUE(gameEnded) << "the game waits";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.signal != 0 ? QUIT_EVENT : NO_QUIT_EVENT);
        if (!gameEnded) {
            ::kill(game, SIGKILL);
            ::waitpid(game, &status, 0);
        }
        // Collected by the game (SDL waits for it), or left to this process.
        const bool boxEnded = c.before || waitFor(
            [&] { return ::waitpid(box, &status, WNOHANG) == box || (::kill(box, 0) != 0 && errno == ESRCH); }, PROCESS_END);
        EXPECT_TRUE(boxEnded) << "the box outlived the game";
        if (!boxEnded) {
            ::kill(box, SIGKILL);
            ::waitpid(box, &status, 0);
        }
        EXPECT_EQ(childrenOf(::getpid()), std::set<pid_t>{server.serverProcess()}) << "only the X server is left";
        folders::FolderLock next;
        EXPECT_EQ(next.acquire(saves.path(), "running.lock"), folders::FolderLock::LOCKED);
        EXPECT_TRUE(waitFor([&] { return windowsOnScreen(display).empty(); }, PROCESS_END))
            << "left on screen: " << testing::PrintToString(windowsOnScreen(display));
    }
    XCloseDisplay(display);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
