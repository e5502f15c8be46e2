#include "pibwren/main/CrashHandler.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "pibwren/main/GameMain.h"
#include "platform/crash/CrashDump.h"
#include "platform/crash/FaultHold.h"
#include "platform/host/DisplayLoss.h"
#include "platform/host/MessageBox.h"
#include "platform/online/Online.h"
#include "qx/version/Version.h"

namespace pibwren::main {

const char* const kFatalErrorTitle = "Fatal Error";
const char* const kFatalErrorText =
    "An unknown error occured, causing the application to shut down.\n"
    "If the problem persists, please write to support@pibwren.example or visit http://pibwren.example/support.";

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Everything the handler uses is made before any fault: it only reads these.
char gMessage[512];
size_t gMessageLength = 0;
platform::crash::CrashCommand gCommand;
alignas(16) char gAlternateStack[1 << 16];

void writeAll(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// A stop request (SIGTERM, SIGINT) once the game has faulted ends the crash
// box, whether it writes the dump or waits for its answer, and the game with
// the status of a crash: nobody is left waiting for OK.
void onStopAfterFault(int) {
    const pid_t box = gCommand.runningProcess();
    if (box > 0 && ::kill(box, SIGTERM) == 0) {
        // Asked first, so that it takes down what it started itself (its
        // box's own process); made to after a second. Collected here, as
        // no one else may be left to.
        for (int tries = 0; tries < 50; ++tries) {
            const pid_t ended = ::waitpid(box, nullptr, WNOHANG);
            if (ended == box || (ended < 0 && errno == ECHILD))
                ::_exit(255);
            const timespec pause{0, 20'000'000};
            ::nanosleep(&pause, nullptr);
        }
        ::kill(box, SIGKILL);
        ::waitpid(box, nullptr, 0);
    }
    ::_exit(255);
}

// Takes over the stop requests from here on (from SDL, whose handler would
// only queue a quit event that no one reads now). An ignored one stays so.
void takeOverStopRequests() {
    struct sigaction action {};
    action.sa_handler = onStopAfterFault;
    sigfillset(&action.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 ||
            (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN))
            continue;
        ::sigaction(signal, &action, nullptr);
        sigaddset(&stops, signal);
    }
    // This thread may take them too, even where it had them blocked.
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

// How long a fault in another thread waits for the main thread to hold
// before the display is let go of (the main thread may be inside a call to
// the display, or held up elsewhere).
constexpr int MAIN_THREAD_HOLD_WAIT_MS = 500;

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    const platform::crash::CrashInfo crash = platform::crash::captureCrash(signal, info, context);
    // From here on the game runs no more frames and writes nothing: the
    // main loop and the save paths hold (FaultHold.h).
    platform::crash::markFaulted();
    takeOverStopRequests();
    writeAll(gMessage, gMessageLength);
    if (::gettid() != ::getpid())
        platform::crash::awaitMainThreadHeld(MAIN_THREAD_HOLD_WAIT_MS);
    // The display drops the game's window and its grabs, so that the box
    // shows on the desktop and answers the mouse and the keys.
    platform::host::letGoOfTheDisplay();
    gCommand.run(crash);
    ::_exit(255);
}

} // namespace

bool installCrashHandler(const std::vector<std::string>& crashBoxCommand) {
    const std::string message = std::string(kFatalErrorTitle) + ": " + kFatalErrorText + "\n";
    gMessageLength = std::min(message.size(), sizeof gMessage);
    std::memcpy(gMessage, message.data(), gMessageLength);
    const qx::app::AppSettings settings = gameSettings();
    const size_t words = std::min(crashBoxCommand.size(), platform::crash::CrashCommand::MAX_WORDS);
    gCommand.prepare({crashBoxCommand.begin(), crashBoxCommand.begin() + std::ptrdiff_t(words)},
                     {settings.applicationName, settings.versionNumber, qx::version::getRevisionNumber()});

    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : FATAL_SIGNALS)
        sigaddset(&action.sa_mask, signal);
    // A second fault inside the handler ends the process the default way.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (const int signal : FATAL_SIGNALS)
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    return true;
}

std::vector<std::string> ownCrashBoxCommand() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    return {std::string(path, static_cast<size_t>(n)), CRASH_BOX_OPTION};
}

int runGuarded(int (*game)(), const std::vector<std::string>& crashBoxCommand) {
    if (isDebuggerAttached())
        return game();
    installCrashHandler(crashBoxCommand);
    try {
        return game();
    } catch (...) {
        writeAll(gMessage, gMessageLength);
        return -1;
    }
}

namespace {

// Writes the dump of the crashed game in a process of its own. Its reader of
// the game's threads may be left at work past its time limit (a thread that
// cannot be stopped), allocating; and SDL shows the box from a process it
// forks, which would find the allocator's lock taken for ever if the fork
// came while the reader held it. The writer stops reading at the reading's
// time limit and then writes what it has; only one that has not ended a
// minute after that (it cannot end on its own) is stopped.
void writeDumpApart(platform::crash::CrashReport& report) {
    const auto write = [&] {
        platform::online::setMiniDumpComment("Minidump comment: no comment\n");
        platform::online::writeMiniDump(static_cast<u32>(report.crash.signal), &report,
                                        static_cast<u32>(gameSettings().versionNumber));
    };
    const pid_t writer = ::fork();
    if (writer == 0) {
        write();
        ::_exit(0);
    }
    if (writer < 0) {
        write();
        return;
    }
    const auto end = std::chrono::steady_clock::now() + platform::crash::dumpTimeLimit() + std::chrono::seconds(60);
    int status = 0;
    for (pid_t ended; (ended = ::waitpid(writer, &status, WNOHANG)) != writer;) {
        if (ended < 0 && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(writer, SIGKILL);
            while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        ::usleep(20000);
    }
}

} // namespace

void showCrashBox(const std::vector<std::string>& arguments) {
    platform::crash::CrashReport report;
    const bool afterAFault = platform::crash::parseCrashArguments(arguments, report);
    if (afterAFault)
        writeDumpApart(report);
    // The faulted game has written the text on standard error already (the
    // box's copy of it goes nowhere); a box started by hand writes it there.
    std::fflush(stderr);
    const int errors = afterAFault ? ::dup(STDERR_FILENO) : -1;
    if (errors >= 0) {
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(nowhere, STDERR_FILENO);
        ::close(nowhere);
    }
    platform::host::showMessageBox(nullptr, kFatalErrorTitle, kFatalErrorText);
    if (errors >= 0) {
        std::fflush(stderr);
        ::dup2(errors, STDERR_FILENO);
        ::close(errors);
    }
}

bool isDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    return false;
}

} // namespace pibwren::main
