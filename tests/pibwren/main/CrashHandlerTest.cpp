// A fault ends the program with status 255 after the "Fatal Error" lines on
// standard error and the crash box (a shell that says it ran, or the
// program's own, which writes the mini dump first), and an exception that
// escapes the game exits 255 as well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include "pibwren/main/CrashHandler.h"
#include "platform/crash/CrashDump.h"
#include "platform/folders/UserFolders.h"
#include "tests/support/Files.h"
#include "tests/support/Processes.h"

using namespace pibwren::main;
using namespace std::chrono_literals;

namespace {

const std::vector<std::string> BOX = {"/bin/sh", "-c", "echo crash box shown >&2"};

// A forked child that runs body with its standard error in a file.
struct Child {
    pid_t process = -1;
    std::string errorsFile;
    int status = 0;

    Child(const std::string& folder, const std::function<void()>& body) : errorsFile(folder + "/stderr") {
        process = ::fork();
        if (process == 0) {
            ::alarm(60); // never outlives the test for long
            const int errors = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(errors, STDERR_FILENO);
            ::close(errors);
            body();
            ::_exit(3);
        }
    }
    // Whether it ended within limit (else it is killed).
    bool endsWithin(std::chrono::milliseconds limit) {
        const bool ended = qx::test::waitFor([&] { return ::waitpid(process, &status, WNOHANG) == process; }, limit);
        if (!ended) {
            ::kill(process, SIGKILL);
            ::waitpid(process, &status, 0);
        }
        return ended;
    }
    std::string errors() const { return qx::test::readFileBytes(errorsFile); }
};

// Waits up to three seconds until a thread of this process sits in the
// system call given. Takes no heap memory: another thread may hold its lock.
void awaitSystemCall(pid_t thread, long number) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(thread));
    for (int tries = 0; tries < 300; ++tries) {
        char text[32] = {};
        const int file = ::open(path, O_RDONLY);
        const ssize_t n = file >= 0 ? ::read(file, text, sizeof text - 1) : -1;
        if (file >= 0)
            ::close(file);
        if (n > 0 && std::atol(text) == number)
            return;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// A real hardware fault: the sanitizers must not report the load first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined", "address"))) int readThrough(volatile int* pointer) {
    return *pointer;
}

} // namespace

TEST(CrashHandlerDeathTest, FaultsExit255AfterTheTextAndTheBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            installCrashHandler(BOX);
            volatile int* volatile nowhere = nullptr; // not a constant, so no specialised copy is made
            std::exit(readThrough(nowhere));
        },
        ::testing::ExitedWithCode(255), "Fatal Error: An unknown error occured(.|\n)*crash box shown");
    for (const int signal : {SIGBUS, SIGILL, SIGFPE})
        EXPECT_EXIT(
            {
                installCrashHandler(BOX);
                std::raise(signal);
            },
            ::testing::ExitedWithCode(255), "Fatal Error(.|\n)*crash box shown")
            << signal;
    // A crash box that cannot start changes nothing.
    EXPECT_EXIT(
        {
            installCrashHandler({"/nonexistent/program"});
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(255), "Fatal Error");
}

TEST(CrashHandlerTest, TheProgramsOwnCrashBoxIsItsFileWithTheOption) {
    const std::vector<std::string> command = ownCrashBoxCommand();
    ASSERT_EQ(command.size(), 2u);
    EXPECT_EQ(command[0].front(), '/');
    EXPECT_EQ(command[1], CRASH_BOX_OPTION);
}

TEST(CrashHandlerDeathTest, AnEscapingExceptionExits255) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runGuarded([]() -> int { throw std::runtime_error("lost"); }, BOX) & 0xFF),
                ::testing::ExitedWithCode(255), "Fatal Error: An unknown error occured");
    EXPECT_EXIT(std::exit(runGuarded([] { return 3; }, BOX)), ::testing::ExitedWithCode(3), "");
}

// The program's own crash box: before the box, the online stand-in writes
// its mini dump of the faulted process (the game's name, build number and
// revision, the comment, the fault and its stack).
TEST(CrashHandlerDeathTest, TheProgramsCrashBoxWritesTheMiniDumpFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string program = QX_BINARY_DIR "/bin/pibwren";
    ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
    // The death test's child runs this test again from the start: it finds
    // the folder that the parent made in its environment.
    constexpr const char* FOLDER = "PIBWREN_CRASH_TEST_FOLDER";
    std::string temporary = std::getenv(FOLDER) ? std::getenv(FOLDER) : "";
    if (temporary.empty()) {
        char pattern[] = "/tmp/pibwren-crash-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temporary = pattern;
        ::setenv(FOLDER, pattern, 1);
    }
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", temporary.c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
            // The whole dump, however loaded the machine running the tests.
            ::setenv(platform::crash::DUMP_TIME_LIMIT_VARIABLE, "60000", 1);
            installCrashHandler({program, CRASH_BOX_OPTION});
            volatile int* volatile nowhere = nullptr; // not a constant, so no specialised copy is made
            std::exit(readThrough(nowhere));
        },
        ::testing::ExitedWithCode(255), "Fatal Error: An unknown error occured");

    std::vector<std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(temporary + "/Pibwren"))
        dumps.push_back(entry.path().string());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(std::regex_search(dumps[0], std::regex("/v7379\\.6666-[0-9]{8}-[0-9]{6}-P[0-9]+-T[0-9]+\\.dmp$")))
        << dumps[0];
    const std::string dump = qx::test::readFileBytes(dumps[0]);
    for (const char* line : {"\napplication: Pibwren\n", "\nversion: 7379\n", "\nrevision: 6666\n",
                             "\ncomment: Minidump comment: no comment\n", "\nsignal: 11 SIGSEGV",
                             "\nfault address: 0x0000000000000000\n", "--- signal SIGSEGV arrived here ---",
                             "readThrough(int volatile*)+0x", "CrashHandlerTest.cpp:", "\nmodules\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    std::filesystem::remove_all(temporary);
    ::unsetenv(FOLDER);
}

// A fault that strikes while the C library's heap lock is held, where heap
// damage shows, still reaches the crash box and the end: the handler takes
// no lock on the way. The lock is held for certain by a thread that is
// stopped in malloc_stats (it writes to standard error with the heap locked)
// on a full pipe; then come threads faulted at random inside malloc and free.
TEST(CrashHandlerTest, AFaultWhileTheHeapIsLockedStillReachesTheBox) {
    qx::test::ScratchFolder folder{"pib_crash"};
    Child stuck(folder.path(), [] {
        installCrashHandler(BOX);
        const int errors = ::dup(STDERR_FILENO);
        int jam[2];
        if (::pipe2(jam, O_NONBLOCK) != 0)
            ::_exit(4);
        static char block[4096];
        while (::write(jam[1], block, sizeof block) > 0) {
        }
        ::fcntl(jam[1], F_SETFL, 0);
        ::dup2(jam[1], STDERR_FILENO);
        std::atomic<pid_t> id{0};
        std::thread writer([&] {
            id = ::gettid();
            malloc_stats();
            for (;;)
                ::pause();
        });
        while (id == 0)
            std::this_thread::yield();
        awaitSystemCall(id, SYS_write);
        ::dup2(errors, STDERR_FILENO); // for the handler's line and the box
        ::pthread_kill(writer.native_handle(), SIGSEGV);
        for (;;)
            ::pause();
    });
    ASSERT_TRUE(stuck.endsWithin(20s)) << "hung in the crash handler:\n" << stuck.errors();
    EXPECT_TRUE(WIFEXITED(stuck.status) && WEXITSTATUS(stuck.status) == 255) << stuck.status;
    EXPECT_NE(stuck.errors().find("crash box shown"), std::string::npos) << stuck.errors();

    for (int attempt = 0; attempt < 5; ++attempt) {
        Child busy(folder.path(), [attempt] {
            installCrashHandler(BOX);
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([t] {
                    // Past the per-thread cache, so each call takes the heap's lock.
                    for (size_t size = 4096 + 512 * size_t(t);; size = size % 60000 + 4096) {
                        void* volatile block = std::malloc(size);
                        std::free(block);
                    }
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * attempt));
            ::pthread_kill(threads[size_t(attempt) % threads.size()].native_handle(), SIGSEGV);
            for (;;)
                ::pause();
        });
        ASSERT_TRUE(busy.endsWithin(20s)) << "attempt " << attempt << " hung in the crash handler";
        EXPECT_TRUE(WIFEXITED(busy.status) && WEXITSTATUS(busy.status) == 255) << busy.status;
        EXPECT_NE(busy.errors().find("crash box shown"), std::string::npos) << busy.errors();
    }
}

// A stop request (SIGTERM or SIGINT, as a desktop's shutdown or Ctrl+C sends)
// while the crash box is up ends the box and the game at once with the
// status of a crash, though the game's own handler (SDL's, which only queues
// a quit) had them; the save folder's lock is free again. An ignored SIGINT
// stays ignored, and SIGTERM still ends the game.
TEST(CrashHandlerTest, AStopRequestWhileTheCrashBoxIsUpEndsBoxAndGame) {
    struct Case {
        const char* name;
        int signal;
        bool interruptIgnored;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, false}, Case{"SIGINT", SIGINT, false},
                          Case{"SIGTERM, SIGINT ignored", SIGTERM, true}}) {
        SCOPED_TRACE(c.name);
        qx::test::ScratchFolder folder{"pib_crash"};
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); // the box comes here if the game leaves it
        Child game(folder.path(), [&] {
            platform::folders::FolderLock lock;
            if (lock.acquire(folder.path(), "running.lock") != platform::folders::FolderLock::LOCKED)
                ::_exit(4);
            ::signal(SIGTERM, [](int) {});
            ::signal(SIGINT, c.interruptIgnored ? SIG_IGN : +[](int) {});
            installCrashHandler({"/bin/sh", "-c", "echo crash box up >&2; exec sleep 60"});
            std::raise(SIGSEGV);
        });
        const bool up = qx::test::waitFor(
            [&] { return game.errors().find("crash box up") != std::string::npos; }, 10s);
        const std::set<pid_t> boxes = qx::test::childrenOf(game.process);
        ASSERT_TRUE(up && boxes.size() == 1) << game.errors();
        if (c.interruptIgnored) {
            ::kill(game.process, SIGINT);
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(::waitpid(game.process, &game.status, WNOHANG), 0) << "an ignored SIGINT ended the game";
        }
        ::kill(game.process, c.signal);
        ASSERT_TRUE(game.endsWithin(5s)) << "the game waits for its crash box";
        EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 255) << game.status;
        // Collected by the game, or else by this process as it is their subreaper.
        const pid_t box = *boxes.begin();
        EXPECT_TRUE(qx::test::waitFor([&] { return ::waitpid(box, nullptr, WNOHANG) == box || ::kill(box, 0) != 0; }, 5s))
            << "the crash box is left";
        platform::folders::FolderLock next;
        EXPECT_EQ(next.acquire(folder.path(), "running.lock"), platform::folders::FolderLock::LOCKED);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
}
