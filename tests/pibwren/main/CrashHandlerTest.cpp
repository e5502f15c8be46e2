// A fault ends the program with status 255 after the "Fatal Error" lines on
// standard error and the crash box (a shell that says it ran, or the
// program's own, which writes the mini dump first), and an exception that
// escapes the game exits 255 as well.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "pibwren/main/CrashHandler.h"
#include "tests/support/Files.h"

using namespace pibwren::main;

namespace {

const std::vector<std::string> BOX = {"/bin/sh", "-c", "echo crash box shown >&2"};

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
