// A fault ends the program with status 255 after the "Fatal Error" lines on
// standard error and the crash box (here a shell that says it ran), and an
// exception that escapes the game exits 255 as well.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "pibwren/main/CrashHandler.h"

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
            volatile int* nowhere = nullptr;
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
