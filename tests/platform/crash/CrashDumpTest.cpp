// Crash dumps: a child process faults, its handler starts a fresh process
// (this test program, running only the writer below) that reads the child
// from outside and writes the dump; the test reads the dump back.
#include "platform/crash/CrashDump.h"
#include "tests/support/Files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

using namespace platform::crash;

namespace {

constexpr const char* WRITER_TEST = "CrashDumpWriter.DISABLED_WritesTheDumpOfTheCrashedProcess";

// A real fault: the sanitizers must not report the load first.
constexpr int FAULT_LINE = __LINE__ + 2;
[[gnu::noinline]] __attribute__((no_sanitize("undefined", "address"))) int readThrough(volatile int* pointer) {
    return *pointer;
}

CrashCommand gCommand;
// The sleeping child that holds the stubborn thread in vfork, if any.
std::atomic<pid_t> gStubbornChild{0};
void onFault(int signal, siginfo_t* info, void* context) {
    gCommand.run(captureCrash(signal, info, context));
    // Once the writer has ended, the stubborn thread is let go and given a
    // moment to run: nothing the writer left may stop this process now.
    if (const pid_t sleeper = gStubbornChild.load(); sleeper > 0) {
        ::kill(sleeper, SIGKILL);
        ::waitpid(sleeper, nullptr, 0);
        const timespec moment{0, 300'000'000};
        ::nanosleep(&moment, nullptr);
    }
    ::_exit(42);
}

std::atomic<bool> helperReady{false};
[[gnu::noinline]] void waitingHelper() {
    helperReady = true;
    for (;;)
        ::pause();
}

std::string ownProgram() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

std::vector<std::string> ownArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    while (std::getline(in, word, '\0'))
        words.push_back(word);
    return words;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}


} // namespace

// Runs only in the fresh process that the crash test's child starts.
TEST(CrashDumpWriter, DISABLED_WritesTheDumpOfTheCrashedProcess) {
    CrashReport report;
    ASSERT_TRUE(parseCrashArguments(ownArguments(), report));
    EXPECT_FALSE(writeCrashDump(report.crash, report.identity, "first line\nsecond line\n").empty());
}

namespace {

struct Dump {
    pid_t process = 0;
    std::string name; // the file's, in the application's folder
    std::string text;
};

// Whether a thread of process waits in vfork with a tracer on it: the
// writer is stopping the stubborn thread. Its tracer's id, or 0.
pid_t tracerOfStubbornThread(pid_t process) {
    const std::string task = "/proc/" + std::to_string(process) + "/task/";
    for (const std::string& thread : filesIn(task)) {
        if (std::atol(qx::test::readFileBytes(task + thread + "/syscall").c_str()) != SYS_vfork)
            continue;
        std::ifstream status(task + thread + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("TracerPid:", 0) == 0)
                return std::atoi(line.c_str() + 10);
    }
    return 0;
}

// A child with a second thread faults; its handler starts the writer above
// (with the time limit given, in ms, or the default) and the dump is read back.
// With a stubborn thread, the child also has a thread that cannot be
// stopped for a minute (it waits in vfork for a child that sleeps), so the
// writer cannot read it as a debugger would until then. With endWriter, the
// writer is killed as soon as it starts to stop that thread (a box that
// ends before a thread it reads has stopped), and no dump is expected.
Dump crashAndReadDump(const char* limit = nullptr, bool stubbornThread = false, bool endWriter = false) {
    Dump result;
    char pattern[] = "/tmp/qx-crash-XXXXXX";
    if (!::mkdtemp(pattern)) {
        ADD_FAILURE() << "no temporary folder";
        return result;
    }
    const std::string temporary = pattern;
    const char* before = std::getenv("TMPDIR");
    const std::string keptTemporary = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);

    const pid_t child = ::fork();
    if (child == 0) {
        if (limit)
            ::setenv(DUMP_TIME_LIMIT_VARIABLE, limit, 1);
        gCommand.prepare({ownProgram(), std::string("--gtest_filter=") + WRITER_TEST, "--gtest_also_run_disabled_tests"},
                         {"CrashTest", 12, 3456});
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        ::sigaction(SIGSEGV, &action, nullptr);
        std::thread(waitingHelper).detach();
        while (!helperReady)
            std::this_thread::yield();
        if (stubbornThread) {
            std::atomic<bool> forked{false};
            std::thread([&forked] {
                if (::vfork() == 0) {
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                    gStubbornChild = ::getpid();
                    forked = true;
                    ::sleep(60);
                    ::_exit(0);
                }
            }).detach();
            while (!forked)
                std::this_thread::yield();
        }
        volatile int* volatile nowhere = nullptr; // not a constant, so no specialised copy is made
        ::_exit(readThrough(nowhere));
    }
    result.process = child;
    int status = 0;
    if (endWriter) {
        pid_t tracer = 0;
        for (int tries = 0; tries < 6000 && (tracer = tracerOfStubbornThread(child)) == 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(tracer, 0) << "the writer never got to the stubborn thread";
        if (tracer > 0)
            ::kill(tracer, SIGKILL); // the writer, whose thread it is
    }
    bool ended = child > 0 && ::waitpid(child, &status, WUNTRACED) == child;
    if (ended && WIFSTOPPED(status)) {
        ADD_FAILURE() << "the crashed process was left stopped by signal " << WSTOPSIG(status);
        ::kill(child, SIGKILL);
        ended = ::waitpid(child, &status, 0) == child;
    }
    if (before)
        ::setenv("TMPDIR", keptTemporary.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;

    // One dump, in the temporary folder below the application's name.
    const std::vector<std::string> dumps = filesIn(temporary + "/CrashTest");
    if (!endWriter) {
        EXPECT_EQ(dumps.size(), 1u);
    }
    if (!dumps.empty()) {
        result.name = dumps[0];
        result.text = qx::test::readFileBytes(temporary + "/CrashTest/" + dumps[0]);
    }
    for (const std::string& name : dumps)
        std::remove((temporary + "/CrashTest/" + name).c_str());
    ::rmdir((temporary + "/CrashTest").c_str());
    ::rmdir(temporary.c_str());
    return result;
}

} // namespace

TEST(CrashDump, AFaultingChildLeavesADumpReadableWithoutTheProgram) {
    // A whole dump: on a loaded machine (a sanitizer build among many tests)
    // reading every thread can take longer than the game's own limit.
    const Dump written = crashAndReadDump("60000");
    const std::string& dump = written.text;
    ASSERT_FALSE(dump.empty());
    const std::string id = std::to_string(written.process);
    EXPECT_TRUE(std::regex_match(written.name, std::regex("v0012\\.3456-20[0-9]{6}-[0-9]{6}-P" + id + "-T" + id + "\\.dmp")))
        << written.name;

    for (const std::string& line : std::vector<std::string>{
             "format: qx text crash dump 1", "application: CrashTest", "version: 12", "revision: 3456",
          "comment: first line", "comment: second line", "thread: " + id,
          "signal: 11 SIGSEGV (Segmentation fault)", "cause: 1 SEGV_MAPERR: address not mapped to object",
          "fault address: 0x0000000000000000", "thread " + id + " (crashed)", "modules"})
        EXPECT_NE(dump.find("\n" + line + "\n"), std::string::npos) << line << "\n" << dump;
    EXPECT_NE(dump.find("\nprocess: " + id + " " + ownProgram() + "\n"), std::string::npos) << dump;
    // The faulting function with its source line, below the handler's
    // frames and the signal's mark; then the helper thread's stack.
    const size_t mark = dump.find("--- signal SIGSEGV arrived here ---");
    const size_t fault = dump.find("::readThrough(int volatile*)+0x");
    ASSERT_NE(mark, std::string::npos) << dump;
    ASSERT_NE(fault, std::string::npos) << dump;
    EXPECT_LT(mark, fault);
    EXPECT_NE(dump.find("CrashDumpTest.cpp:" + std::to_string(FAULT_LINE) + "\n", fault), std::string::npos) << dump;
    EXPECT_NE(dump.find("onFault(int, siginfo_t*, void*)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("::waitingHelper()+0x", dump.find("\nthread ", fault)), std::string::npos) << dump;
    // Modules by address range and file, with their build ids.
    EXPECT_TRUE(std::regex_search(dump, std::regex("\n  0x[0-9a-f]{16}-0x[0-9a-f]{16} " + ownProgram() +
                                                   " build-id [0-9a-f]{16,}\n")))
        << dump;
    EXPECT_TRUE(std::regex_search(
        dump, std::regex("\n  0x[0-9a-f]{16}-0x[0-9a-f]{16} [^ ]*/libc\\.so\\.6 build-id [0-9a-f]{16,}\n")))
        << dump;
    EXPECT_EQ(dump.find("cut short"), std::string::npos) << dump;
}

// A thread that cannot be stopped holds the reading up: the dump comes at
// the time limit all the same, with the crashed thread read first.
TEST(CrashDump, AThreadThatCannotBeStoppedDoesNotHoldTheDumpUp) {
    const auto start = std::chrono::steady_clock::now();
    const Dump written = crashAndReadDump("300", true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "waited for the stubborn thread";
    const std::string id = std::to_string(written.process);
    EXPECT_NE(written.text.find("\nnote: cut short after 300 ms: "), std::string::npos) << written.text;
    EXPECT_NE(written.text.find("\nthread " + id + " (crashed)\n  #0  0x"), std::string::npos) << written.text;
    EXPECT_NE(written.text.find("\nmodules\n  0x"), std::string::npos) << written.text;
}

// A writer that ends while a thread it reads has not yet stopped (the box
// done at its time limit, or killed) leaves nothing that stops the crashed
// process once that thread runs again: its handler still ends it.
TEST(CrashDump, AWriterEndingBeforeAThreadStopsLeavesTheProcessFreeToEnd) {
    crashAndReadDump("60000", true, true);
}

// A dump whose reading runs out of time is written with what was read by
// then, the crashed thread first, and says so; the modules are all there.
TEST(CrashDump, ADumpOutOfTimeKeepsTheCrashedThreadAndSaysSo) {
    const Dump written = crashAndReadDump("0");
    const std::string& dump = written.text;
    const std::string id = std::to_string(written.process);
    EXPECT_NE(dump.find("\nnote: cut short after 0 ms: "), std::string::npos) << dump;
    const size_t crashed = dump.find("\nthread " + id + " (crashed)\n  #0  0x");
    EXPECT_NE(crashed, std::string::npos) << dump;
    EXPECT_EQ(dump.find("\nthread ", crashed + 1), std::string::npos) << "a thread read after the time ran out\n"
                                                                       << dump;
    EXPECT_NE(dump.find("\nmodules\n  0x"), std::string::npos) << dump;
}

// The variable sets the limit; anything but a whole number of 0 or more leaves the default.
TEST(CrashDump, TheTimeLimitComesFromTheEnvironment) {
    const struct {
        const char* value;
        long long ms;
    } cases[] = {{nullptr, DUMP_TIME_LIMIT.count()}, {"", DUMP_TIME_LIMIT.count()}, {"0", 0}, {"60000", 60000},
                 {"-5", DUMP_TIME_LIMIT.count()}, {"5s", DUMP_TIME_LIMIT.count()},
                 {"99999999999999999999", DUMP_TIME_LIMIT.count()}};
    for (const auto& c : cases) {
        if (c.value)
            ::setenv(DUMP_TIME_LIMIT_VARIABLE, c.value, 1);
        else
            ::unsetenv(DUMP_TIME_LIMIT_VARIABLE);
        EXPECT_EQ(dumpTimeLimit().count(), c.ms) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv(DUMP_TIME_LIMIT_VARIABLE);
}

TEST(CrashDump, NamesAndTexts) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    EXPECT_EQ(crashDumpPath("/tmp/", "Pibwren", 7379, 6666, t, 4321, 4325),
              "/tmp/Pibwren/v7379.6666-20261205-090703-P4321-T4325.dmp");
    EXPECT_EQ(crashDumpPath("/var/tmp/", "A", 7, 66, t, 1, 2), "/var/tmp/A/v0007.0066-20261205-090703-P1-T2.dmp");
    EXPECT_EQ(crashDumpPath("/tmp/", std::string(5000, 'x'), 1, 1, t, 1, 1), "");

    struct Case {
        s32 signal, code;
        const char *name, *cause;
    };
    for (const Case& c : {Case{SIGSEGV, SEGV_ACCERR, "SIGSEGV", "SEGV_ACCERR: invalid permissions for mapped object"},
                          Case{SIGBUS, BUS_ADRALN, "SIGBUS", "BUS_ADRALN: invalid address alignment"},
                          Case{SIGFPE, FPE_INTDIV, "SIGFPE", "FPE_INTDIV: integer divide by zero"},
                          Case{SIGILL, ILL_ILLOPC, "SIGILL", "ILL_ILLOPC: illegal opcode"},
                          Case{SIGABRT, SI_TKILL, "SIGABRT", "SI_TKILL: sent by tkill or raise"},
                          Case{0, 99, "signal 0", ""}}) {
        EXPECT_EQ(signalName(c.signal), c.name);
        EXPECT_EQ(signalCodeText(c.signal, c.code), c.cause) << c.name;
    }
}

TEST(CrashDump, ARecordTravelsOnTheCommandLine) {
    const std::vector<std::string> words = {"pibwren", "--crashbox", CRASH_INFO_OPTION, "Pibwren", "7379", "6666",
                                            "4321",    "4325",       "11",              "1",       "0x00000000000000a8",
                                            "0x000055d1c2a0b123", "1797325200"};
    CrashReport report;
    ASSERT_TRUE(parseCrashArguments(words, report));
    EXPECT_EQ(report.identity.applicationName, "Pibwren");
    EXPECT_EQ(report.identity.versionNumber, 7379);
    EXPECT_EQ(report.identity.revisionNumber, 6666);
    EXPECT_EQ(report.crash.processId, 4321);
    EXPECT_EQ(report.crash.threadId, 4325);
    EXPECT_EQ(report.crash.signal, 11);
    EXPECT_EQ(report.crash.code, 1);
    EXPECT_EQ(report.crash.faultAddress, 0xa8u);
    EXPECT_EQ(report.crash.instructionAddress, 0x55d1c2a0b123u);
    EXPECT_EQ(report.crash.time, 1797325200);
    // Missing, cut short or not numbers: no record.
    EXPECT_FALSE(parseCrashArguments({"pibwren", "--crashbox"}, report));
    EXPECT_FALSE(parseCrashArguments({words.begin(), words.end() - 1}, report));
    std::vector<std::string> wrong = words;
    wrong[6] = "12ab";
    EXPECT_FALSE(parseCrashArguments(wrong, report));
}
