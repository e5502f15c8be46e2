// A fault ends the program with status 255 after the "Fatal Error" lines on
// standard error and the crash box (a shell that says it ran, or the
// program's own, which writes the mini dump first), and an exception that
// escapes the game exits 255 as well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <utility>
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
    std::string stacks; // of it and its children, when it did not end in time

    Child(const std::string& folder, const std::function<void()>& body) : errorsFile(folder + "/stderr") {
        process = ::fork();
        if (process == 0) {
            ::alarm(180); // never outlives the test for long
            qx::test::defaultSignals();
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
            stacks = qx::test::stacksOf(process);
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

// The crash box starts with no signal blocked or ignored, though the handler
// that starts it blocks the faults and the game ignored one.
TEST(CrashHandlerDeathTest, TheCrashBoxStartsWithTheSignalsAsNew) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            installCrashHandler({"/bin/sh", "-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status >&2"});
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(255), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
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
    ASSERT_TRUE(stuck.endsWithin(20s)) << "hung in the crash handler:\n" << stuck.errors() << stuck.stacks;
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
        ASSERT_TRUE(busy.endsWithin(20s)) << "attempt " << attempt << " hung in the crash handler\n" << busy.stacks;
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
        ASSERT_TRUE(game.endsWithin(5s)) << "the game waits for its crash box\n" << game.stacks;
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

namespace {

// The files below folder with their last change, in nanoseconds.
std::map<std::string, long long> filesWithTimes(const std::string& folder) {
    std::map<std::string, long long> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files[it->path().string()] = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    }
    return files;
}

// The files made, changed or removed below folder since it held those given.
std::vector<std::string> changedSince(const std::map<std::string, long long>& before, const std::string& folder) {
    const std::map<std::string, long long> now = filesWithTimes(folder);
    std::vector<std::string> changed;
    for (const auto& [path, time] : now)
        if (auto was = before.find(path); was == before.end() || was->second != time)
            changed.push_back(path);
    for (const auto& [path, time] : before)
        if (!now.count(path))
            changed.push_back(path);
    return changed;
}

} // namespace

// A fault in a thread other than the main one (the game's own worker thread,
// which waits for the online service) stops the built game as a fault in the
// main thread does: from then on no frame runs (the input script's
// screenshot of frame 42 is never taken) and nothing is written below the
// save and settings folders, though the script asks the game to quit (which
// writes) at frame 45. Once the crash box is
// answered (headless, the box only writes its text and ends), or at SIGTERM,
// the game ends with 255 and its save lock is free. The game is held at
// frame 40 while its screenshot goes into a pipe that the test drains only
// once the fault has come.
TEST(CrashHandlerTest, AFaultInAnotherThreadStopsTheWholeGame) {
    const std::string program = QX_BINARY_DIR "/bin/pibwren";
    ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "box answered" : "SIGTERM");
        qx::test::ScratchFolder folder{"pib_crash"};
        const std::string work = folder.path();
        const std::string picture = work + "/frame40.bmp";
        const std::string later = work + "/frame42.bmp";
        ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
        {
            std::ofstream script(work + "/run.txt");
            script << "40 screenshot " << picture << "\n42 screenshot " << later << "\n45 quit\n100000 timeout\n";
        }
        ::mkdir((work + "/tmp").c_str(), 0700);
        // Read and written here, so that the game's opening for writing does
        // not wait; its picture fills the pipe and holds it there.
        const int pipe = ::open(picture.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(pipe, 0);
        Child game(work, [&] {
            ::setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
            ::setenv("TMPDIR", (work + "/tmp").c_str(), 1);
            ::setenv("QX_INPUT_SCRIPT", (work + "/run.txt").c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (::chdir(QX_BINARY_DIR "/data") == 0)
                ::execl(program.c_str(), program.c_str(), "--visualeffects", "1", static_cast<char*>(nullptr));
        });
        // Reads the picture until none has come for a second (SDL writes its
        // size into the header last, which a pipe cannot take); its size.
        const auto drain = [&] {
            char bytes[65536];
            size_t total = 0;
            for (int idle = 0; idle < 100; ++idle) {
                pollfd ready{pipe, POLLIN, 0};
                const ssize_t n = ::poll(&ready, 1, 10) == 1 ? ::read(pipe, bytes, sizeof bytes) : 0;
                if (n > 0) {
                    total += size_t(n);
                    idle = 0;
                }
            }
            return total;
        };
        const auto held = [&] {
            pollfd ready{pipe, POLLIN, 0};
            return ::poll(&ready, 1, 0) == 1 || ::waitpid(game.process, &game.status, WNOHANG) == game.process;
        };
        const bool atFrame40 = qx::test::waitFor(held, 120s);
        if (::kill(game.process, 0) != 0 && game.errors().find("Direct3D") != std::string::npos) {
            ::close(pipe);
            GTEST_SKIP() << "no OpenGL context can be made here";
        }
        ASSERT_TRUE(atFrame40 && ::kill(game.process, 0) == 0) << game.errors();

        // The worker: the thread of the game's own name besides the main one.
        pid_t worker = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(game.process) + "/task")) {
            const pid_t id = std::atoi(task.path().filename().c_str());
            if (id != game.process && qx::test::readFileBytes(task.path().string() + "/comm") == "pibwren\n")
                worker = id;
        }
        ASSERT_NE(worker, 0);
        const std::map<std::string, long long> saves = filesWithTimes(work + "/data");
        const std::map<std::string, long long> settings = filesWithTimes(work + "/config");
        ASSERT_FALSE(saves.empty());
        ASSERT_EQ(::tgkill(game.process, worker, SIGSEGV), 0);
        // The fault has come once its handler has run as far as its text
        // (the fault is marked first); on busy cores the worker may wait a
        // while to be run at all.
        ASSERT_TRUE(qx::test::waitFor(
            [&] { return game.errors().find("Fatal Error: An unknown error occured") != std::string::npos; }, 60s))
            << game.errors();

        // Frame 40, under way when the fault came, goes on and ends.
        EXPECT_GT(drain(), 1024u * 768u);
        if (!answered)
            ::kill(game.process, SIGTERM);
        // The crash box, a fresh copy of the program, starts, reads the game
        // for its dump and checks its heap as it ends: up to half a minute
        // on two busy cores.
        ASSERT_TRUE(game.endsWithin(60s)) << game.errors() << game.stacks;
        ::close(pipe);
        EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 255) << game.status;
        EXPECT_NE(game.errors().find("Fatal Error: An unknown error occured"), std::string::npos) << game.errors();
        EXPECT_NE(::access(later.c_str(), F_OK), 0) << "frames ran after the fault";
        EXPECT_EQ(changedSince(saves, work + "/data"), std::vector<std::string>{});
        EXPECT_EQ(changedSince(settings, work + "/config"), std::vector<std::string>{});
        platform::folders::FolderLock lock;
        EXPECT_EQ(lock.acquire(work + "/data/Quorrin/Pibwren", "running.lock"), platform::folders::FolderLock::LOCKED);
        if (answered) {
            EXPECT_EQ(filesWithTimes(work + "/tmp/Pibwren").size(), 1u) << "one dump";
            // Said by the fault handler; the crash box does not say it again.
            const std::string errors = game.errors();
            size_t said = 0;
            for (size_t at = errors.find("Fatal Error: "); at != std::string::npos;
                 at = errors.find("Fatal Error: ", at + 1))
                ++said;
            EXPECT_EQ(said, 1u) << errors;
        }
    }
}
