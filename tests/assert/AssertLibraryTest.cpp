// Drives the library through its exports only. QX_ASSERT_SCRIPT names the
// developer's actions, and the dialog's text, written to standard error, is
// read back.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "assert/QxAssert.h"
#include "tests/support/StandInZenity.h"

namespace {

// Set inside assertFromTest to the line of its HandleAssert call, so the test can match that line
// in the first stack frame.
int assertCallLine = 0;

// Asserts from a function of its own, so the stack can be checked for it.
[[gnu::noinline]] int assertFromTest(const char* file, int line, const char* function, const char* message) {
    // __LINE__ + 1 is the next line, the one holding the HandleAssert call.
    assertCallLine = __LINE__ + 1;
    volatile int choice = HandleAssert(file, line, function, message);
    return choice;
}

// Sends file descriptor 2 to a temporary file from construction until finish, which must run once
// to restore it. stderr is flushed before each swap so buffered output lands on the correct side.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        dup2(fileno(file_), 2);
    }
    std::string finish() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        // Reads from the start of the file, since writing left its position at the end.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            text.append(buffer, n);
        std::fclose(file_);
        return text;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

struct Outcome {
    int choice;
    std::string report;
};

// The script variable is set only while the call runs, and the capture starts after it is set and
// ends before it is removed. As a result, each Outcome holds exactly that call's report.
template <typename Call>
Outcome scripted(const char* script, Call call) {
    setenv("QX_ASSERT_SCRIPT", script, 1);
    StderrCapture capture;
    const int choice = call();
    Outcome outcome{choice, capture.finish()};
    unsetenv("QX_ASSERT_SCRIPT");
    return outcome;
}

Outcome assertScripted(const char* script, const char* file, int line, const char* message = "m") {
    return scripted(script, [&] { return assertFromTest(file, line, "f()", message); });
}

// readlink does not add a terminator, so its count is used as the length; on failure the result is
// empty.
std::string programPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return std::string(path, n > 0 ? n : 0);
}

// SetBuildInfo(12, 3456) must appear as revision "3456.12", with the second number first.
// Resetting it to 0, 0 afterwards keeps other tests on the default. rfind(text, 0) returns 0 only
// when the report starts with text.
TEST(AssertLibrary, ShowsAssertionRevisionAndTheCallersFrame) {
    SetBuildInfo(12, 3456);
    const Outcome outcome = scripted("continue", [] {
        return assertFromTest("src/Thing.cpp", 42, "void Thing::go()", "speed must be positive");
    });
    SetBuildInfo(0, 0);

    EXPECT_EQ(outcome.choice, QX_ASSERT_CONTINUE);
    const std::string title = "Assert failed in: " + programPath();
    EXPECT_EQ(outcome.report.rfind(title + "\n\nspeed must be positive\n"
                                           "File: src/Thing.cpp\nLine: 42\n\n"
                                           "Function:\nvoid Thing::go()\n\n"
                                           "Revision:\n3456.12\n\n"
                                           "*** Additional Info ***\n\n" +
                                       title + "\n\nCall stack:\n1> ",
                                   0),
              0u)
        << outcome.report;
    // The first frame must be assertFromTest, in this file and at the recorded call line. The
    // second must be the test body that called it.
    const std::regex firstFrame("\n1> [^\n]*assertFromTest[^\n]* \\([^\n]*/tests/assert/AssertLibraryTest\\.cpp, " +
                                std::to_string(assertCallLine) + "\\)\n2> [^\n]*ShowsAssertionRevision");
    EXPECT_TRUE(std::regex_search(outcome.report, firstFrame)) << outcome.report;
}

// Thirty nested calls plus the frames of the test runner give far more than twenty frames, so the
// cut-off is exercised.
[[gnu::noinline]] int assertFromDepth(int depth) {
    volatile int choice = depth == 0 ? HandleAssert("deep.cpp", 1, "f()", "m") : assertFromDepth(depth - 1);
    return choice;
}

TEST(AssertLibrary, DeepStacksAreCutAfterTwentyFrames) {
    const Outcome outcome = scripted("continue", [] { return assertFromDepth(30); });
    // Taken from "Call stack:" on, so numbers elsewhere in the report cannot match the frame
    // searches.
    const std::string stack = outcome.report.substr(outcome.report.find("Call stack:\n"));
    EXPECT_NE(stack.find("\n1> "), std::string::npos);
    EXPECT_NE(stack.find("\n20> "), std::string::npos);
    EXPECT_EQ(stack.find("\n21> "), std::string::npos) << stack;
}

// Percent signs in the file, function and message must come out exactly as given. If they were
// used as a format, they would be altered or consume arguments.
TEST(AssertLibrary, TextsWithPercentSignsAreShownLiterally) {
    const Outcome outcome = scripted("continue", [] {
        return HandleAssert("%s%n%d.cpp", 7, "f<%x>(%p)", "100% sure: %s %n %08x");
    });
    EXPECT_EQ(outcome.choice, QX_ASSERT_CONTINUE);
    EXPECT_NE(outcome.report.find("100% sure: %s %n %08x\nFile: %s%n%d.cpp\nLine: 7\n\nFunction:\nf<%x>(%p)\n"),
              std::string::npos)
        << outcome.report;
}

// Each script word is applied in order. "ignore" flips the check box, so "ignore ignore" leaves it
// clear. A script with no closing action, such as plain "ignore", still ends with continue. In
// "exit ignore", exit closes the dialog before ignore is seen. Each case uses a new line number,
// so no earlier case's ignore entry can hide the dialog; the ASSERT_FALSE check confirms that
// first.
TEST(AssertLibrary, EachActionGivesItsChoiceAndAppliesTheCheckBox) {
    struct Case {
        const char* script;
        int choice;
        bool ignored;
    };
    const Case cases[] = {
        {"continue", QX_ASSERT_CONTINUE, false},
        {"exit", QX_ASSERT_EXIT, false},
        {"close", QX_ASSERT_CONTINUE, false},
        {"debug", QX_ASSERT_CONTINUE, false}, // disabled without a debugger: dismissed
        {"ignore continue", QX_ASSERT_CONTINUE, true},
        {"ignore,exit", QX_ASSERT_EXIT, true},
        {"ignore close", QX_ASSERT_CONTINUE, true},
        {"ignore", QX_ASSERT_CONTINUE, true},
        {"ignore ignore exit", QX_ASSERT_EXIT, false},
        {"exit ignore", QX_ASSERT_EXIT, false},
    };
    int line = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ++line;
        ASSERT_FALSE(IsAssertInIgnoreList("answers.cpp", line));
        const Outcome outcome = assertScripted(c.script, "answers.cpp", line);
        EXPECT_EQ(outcome.choice, c.choice);
        EXPECT_FALSE(outcome.report.empty());
        EXPECT_EQ(IsAssertInIgnoreList("answers.cpp", line), c.ignored);
    }
}

// Once "ignore exit" has listed ignored.cpp:9, asserting there again returns continue with an
// empty report, whatever the script says.
TEST(AssertLibrary, IgnoredAssertionIsNotShownAgain) {
    ASSERT_EQ(assertScripted("ignore exit", "ignored.cpp", 9).choice, QX_ASSERT_EXIT);

    const Outcome again = assertScripted("exit", "ignored.cpp", 9);
    EXPECT_EQ(again.choice, QX_ASSERT_CONTINUE);
    EXPECT_EQ(again.report, "");

    // Only the same line with the identical file text is ignored.
    for (const auto& [file, line] : {std::pair{"ignored.cpp", 10}, {"./ignored.cpp", 9}, {"other.cpp", 9}}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(IsAssertInIgnoreList(file, line));
        EXPECT_EQ(assertScripted("exit", file, line).choice, QX_ASSERT_EXIT);
    }
}

TEST(AssertLibrary, DebugIsOfferedWhileADebuggerIsAttached) {
    // The child asks to be traced by this process, which then counts as its
    // debugger.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Exit code 77 in the child signals that tracing was refused, which the parent turns into a
    // skip. The child's report goes to /dev/null so it stays out of the test output.
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(77);
        std::freopen("/dev/null", "w", stderr);
        setenv("QX_ASSERT_SCRIPT", "debug", 1);
        _exit(HandleAssert("traced.cpp", 1, "f()", "m") == QX_ASSERT_DEBUG ? 0 : 1);
    }
    int status = 0;
    // A traced child stops on each signal it receives. Each stop is resumed with the same signal
    // passed on, until the child exits.
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status))
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "tracing is not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The volatile store after the call keeps an optimising build from making it
// a tail call, which would take these frames off the stack.
[[gnu::noinline]] void assertFromThreadA() {
    volatile int choice = HandleAssert("a.cpp", 1, "funcA", "from A");
    (void)choice;
}
[[gnu::noinline]] void assertFromThreadB() {
    volatile int choice = HandleAssert("b.cpp", 2, "funcB", "from B");
    (void)choice;
}

// Two threads each assert five times at once. Ten complete reports must be found, each with one
// thread's letter in all four captured places, which shows no two dialogs' texts were interleaved.
TEST(AssertLibrary, ThreadsAssertingAtOnceSeeTheirOwnDialogsInTurn) {
    constexpr int rounds = 5;
    const Outcome outcome = scripted("continue", [] {
        auto run = [](void (*assertOnce)()) {
            for (int i = 0; i < rounds; ++i)
                assertOnce();
        };
        std::thread a(run, assertFromThreadA);
        std::thread b(run, assertFromThreadB);
        a.join();
        b.join();
        return 0;
    });
    // Every report holds one thread's message, place, function and frame.
    const std::regex report("Assert failed in: [^\n]*\n\nfrom ([AB])\nFile: ([ab])\\.cpp\nLine: \\d\n\n"
                            "Function:\nfunc([AB])\n[^>]*Call stack:\n1> [^\n]*assertFromThread([AB])");
    int count = 0;
    for (auto it = std::sregex_iterator(outcome.report.begin(), outcome.report.end(), report);
         it != std::sregex_iterator(); ++it, ++count) {
        const std::string thread = (*it)[1];
        EXPECT_EQ((*it)[2], thread == "A" ? "a" : "b");
        EXPECT_EQ((*it)[3], thread);
        EXPECT_EQ((*it)[4], thread);
    }
    EXPECT_EQ(count, 2 * rounds) << outcome.report;
}

// No display named, or one named that cannot be opened: the report goes to
// standard error whatever programs are installed (SDL's box would run zenity,
// which fails there and yet counts as shown).
TEST(AssertLibrary, WithoutADisplayTheReportGoesToStandardError) {
    const qx::test::StandInZenity zenity;
    const char* display = std::getenv("DISPLAY");
    // Copied into strings before any setenv, because later changes to the environment can
    // invalidate the pointers getenv returned.
    const std::string savedDisplay = display ? display : "";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string savedWayland = wayland ? wayland : "";
    // Without a script, nothing answers for the developer, so only the no-display path can end the
    // call.
    unsetenv("QX_ASSERT_SCRIPT");
    auto name = [](const char* variable, const char* value) {
        if (value)
            setenv(variable, value, 1);
        else
            unsetenv(variable);
    };
    struct Case {
        const char* what;
        const char* display;        // null: not set
        const char* waylandDisplay; // null: not set
    };
    int line = 0;
    for (const Case& c : {Case{"none named", nullptr, nullptr}, Case{"an X display that is not there", ":64999", nullptr},
                          Case{"a Wayland display that is not there", nullptr, "qx-nowhere-64999"}}) {
        SCOPED_TRACE(c.what);
        ++line;
        name("DISPLAY", c.display);
        name("WAYLAND_DISPLAY", c.waylandDisplay);
        StderrCapture capture;
        const int choice = HandleAssert("nodisplay.cpp", line, "f()", "nothing to show it on");
        const std::string report = capture.finish();

        // Without a display, HandleAssert returns QX_ASSERT_NO_DIALOG, the report still reaches
        // standard error, and nothing is added to the ignore list.
        EXPECT_EQ(choice, QX_ASSERT_NO_DIALOG);
        EXPECT_NE(report.find("nothing to show it on\nFile: nodisplay.cpp\nLine: " + std::to_string(line) + "\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("zenity"), std::string::npos) << report;
        EXPECT_FALSE(IsAssertInIgnoreList("nodisplay.cpp", line));
    }
    // Restores each variable, or removes it if it was not set before the test.
    name("DISPLAY", display ? savedDisplay.c_str() : nullptr);
    name("WAYLAND_DISPLAY", wayland ? savedWayland.c_str() : nullptr);
}

} // namespace
