// A display that goes away under the game: its private X server (Xvfb) is
// killed while the game draws with OpenGL, and while it shows a message box.
// Skipped without Xvfb, or where no OpenGL window can be made on it.
#include "platform/host/DisplayLoss.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/host/MessageBox.h"
#include "tests/support/Processes.h"
#include "tests/support/StandInZenity.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using namespace std::chrono_literals;

constexpr int NO_WINDOW = 77;

// The game's window and context, closed at exit as the game's own are: on a
// dead connection each call would wait for an answer for ever.
struct GameWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~GameWindow() {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
    }
};
GameWindow gGameWindow;

// Everything the file descriptor holds until its writers are gone.
std::string readAll(int fd) {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

} // namespace

// The game, drawing (or with its box up), loses its display: it says so in
// one line on standard error and ends at once with status 1, leaving no
// process behind (the box's process shares the handler and ends quietly).
// It starts no other program that would need the display: SDL, its own box
// failed, would try zenity. That holds too for a box asked for once the
// server has gone, before the game has read from its connection again: the
// game sees the connection ended, and no box's process comes up.
TEST(DisplayLoss, TheGameEndsWithItsDisplay) {
    const qx::test::StandInZenity zenity;
    enum Case { DRAWING, BOX_UP, BOX_AFTER };
    for (const Case when : {DRAWING, BOX_UP, BOX_AFTER}) {
        SCOPED_TRACE(when == DRAWING ? "drawing" : when == BOX_UP ? "a box is up" : "a box asked for after");
        const bool boxUp = when != DRAWING;
        qx::test::VirtualDisplay server;
        if (server.name().empty())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        int errors[2], ready[2], go[2];
        ASSERT_EQ(::pipe(errors), 0);
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t game = ::fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            ::alarm(60);
            qx::test::defaultSignals();
            ::dup2(errors[1], STDERR_FILENO);
            ::close(errors[0]);
            ::close(errors[1]);
            ::close(ready[0]);
            ::close(go[1]);
            ::setenv("DISPLAY", server.name().c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                ::_exit(NO_WINDOW);
            gGameWindow.window = SDL_CreateWindow("The game", 0, 0, 320, 200, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
            gGameWindow.context = gGameWindow.window ? SDL_GL_CreateContext(gGameWindow.window) : nullptr;
            if (!gGameWindow.context || !platform::host::endWhenTheDisplayGoes("The game"))
                ::_exit(NO_WINDOW);
            platform::host::noteDisplayConnection(gGameWindow.window);
            if (platform::host::displayConnectionEnded())
                ::_exit(5);
            SDL_GL_SwapWindow(gGameWindow.window);
            (void)!::write(ready[1], "R", 1);
            ::close(ready[1]);
            char went = 0;
            if (when == BOX_AFTER && (::read(go[0], &went, 1) != 1 || !platform::host::displayConnectionEnded()))
                ::_exit(6);
            if (boxUp)
                platform::host::showMessageBox(nullptr, "Progress cannot be saved", "No space left on device.");
            for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
                SDL_Event event;
                while (SDL_PollEvent(&event)) {
                }
                SDL_GL_SwapWindow(gGameWindow.window);
                SDL_Delay(10);
            }
            std::exit(3);
        }
        ::close(errors[1]);
        ::close(ready[1]);
        ::close(go[0]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        int status = 0;
        if (!started) {
            ::waitpid(game, &status, 0);
            ::close(errors[0]);
            ::close(go[1]);
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == NO_WINDOW) << status;
            GTEST_SKIP() << "no OpenGL window on Xvfb here";
        }
        if (when == BOX_UP) {
            ASSERT_TRUE(qx::test::waitFor([&] { return qx::test::childrenOf(game).size() == 1; }))
                << "no box's process";
        }

        ASSERT_EQ(::kill(server.serverProcess(), SIGKILL), 0);
        if (when == BOX_AFTER) {
            // The server gone (its connections closed), the game asks for its box.
            ASSERT_TRUE(qx::test::waitFor([&] { return qx::test::processState(server.serverProcess()) == 'Z'; }))
                << "the X server did not end";
        }
        (void)!::write(go[1], "G", 1);
        ::close(go[1]);
        const bool ended = qx::test::waitFor([&] { return ::waitpid(game, &status, WNOHANG) == game; },
                                             qx::test::PROCESS_END);
        EXPECT_TRUE(ended) << "the game outlived its display";
        if (!ended) {
            ::kill(game, SIGKILL);
            ::waitpid(game, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == platform::host::EXIT_DISPLAY_LOST) << status;
        // The box's text goes to standard error as the box goes up.
        EXPECT_EQ(readAll(errors[0]), std::string(boxUp ? "Progress cannot be saved: No space left on device.\n" : "") +
                                          platform::host::displayLostMessage("The game", server.name().c_str()) + "\n");
        ::close(errors[0]);
        // Only the killed X server, which the display's end collects.
        EXPECT_TRUE(qx::test::waitFor([&] {
            return qx::test::childrenOf(::getpid()) == std::set<pid_t>{server.serverProcess()};
        }, qx::test::PROCESS_END)) << "a process was left behind";
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
}
