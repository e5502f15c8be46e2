#include "platform/crash/CrashDump.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

extern char** environ;

namespace platform::crash {

namespace {

// ---------------------------------------------------------------- async-signal-safe helpers

// Writes value in decimal into text (at least 21 bytes), closed by a zero.
void formatDecimal(s64 value, char* text) {
    char digits[24];
    size_t n = 0;
    u64 magnitude = value < 0 ? u64(0) - u64(value) : u64(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t at = 0;
    if (value < 0)
        text[at++] = '-';
    while (n > 0)
        text[at++] = digits[--n];
    text[at] = 0;
}

// Writes value as "0x" and 16 hexadecimal digits into text (at least 19 bytes).
void formatHex(u64 value, char* text) {
    text[0] = '0';
    text[1] = 'x';
    for (int i = 0; i < 16; ++i)
        text[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
    text[18] = 0;
}

u64 instructionOf(const void* context) {
    if (!context)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return u64(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return u64(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return u64(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

bool carriesAddress(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGTRAP;
}

// ---------------------------------------------------------------- reading the crashed process

std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string demangle(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && plain ? plain : name;
    std::free(plain);
    return result;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One frame: address, module, function with offset, source place.
std::string frameLine(Dwfl* dwfl, int index, Dwarf_Addr pc, bool activation) {
    // A return address points after its call; the call itself is a byte before.
    const Dwarf_Addr lookup = activation || pc == 0 ? pc : pc - 1;
    Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, lookup) : nullptr;
    std::string line = format("  #%-2d 0x%016llx", index, static_cast<unsigned long long>(pc));
    if (!module)
        return line + " ??";
    const char* moduleName = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    line += " " + baseName(moduleName ? moduleName : "?");
    GElf_Off offset = 0;
    GElf_Sym symbol{};
    const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
    if (name)
        line += " " + demangle(name) + format("+0x%llx", static_cast<unsigned long long>(offset));
    else
        line += " ??";
    if (Dwfl_Line* source = dwfl_module_getsrc(module, lookup)) {
        int number = 0;
        if (const char* file = dwfl_lineinfo(source, nullptr, &number, nullptr, nullptr, nullptr))
            line += format(" at %s:%d", file, number);
    }
    return line;
}

struct ThreadStack {
    pid_t id = 0;
    std::vector<std::string> lines;
    std::string error;
};

// The reading of the crashed process's threads. A thread of its own reads
// them (it alone uses the Dwfl from then on: attaching to a thread waits
// until that thread stops, which one in uninterruptible sleep may not do for
// long); the writer waits for it only until the time limit and takes what
// has been read by then.
struct Walk {
    Dwfl* dwfl = nullptr;
    std::string signalText;
    pid_t processId = 0;
    pid_t crashedId = 0;
    std::chrono::steady_clock::time_point deadline;
    // The reader's own: the frames of the thread it reads.
    int frames = 0;
    bool lastWasActivation = false;

    std::mutex lock;
    std::condition_variable ended;
    // Under the lock:
    std::vector<ThreadStack> threads;
    std::string problem;
    bool finished = false;
    bool cutShort = false;
    bool left = false; // the dump was written without the reader: the Dwfl is the reader's to end

    bool pastDeadline() {
        const std::lock_guard<std::mutex> hold(lock);
        if (!cutShort && std::chrono::steady_clock::now() >= deadline)
            cutShort = true;
        return cutShort;
    }
};

constexpr int MAX_FRAMES = 64;

int onFrame(Dwfl_Frame* frame, void* argument) {
    auto& walk = *static_cast<Walk*>(argument);
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(frame, &pc, &activation))
        return DWARF_CB_ABORT;
    // Below the signal's trampoline (itself entered, not called) comes the
    // frame the signal interrupted.
    const bool mark = activation && walk.frames > 0 && walk.lastWasActivation;
    std::string line = frameLine(walk.dwfl, walk.frames++, pc, activation);
    walk.lastWasActivation = activation;
    {
        const std::lock_guard<std::mutex> hold(walk.lock);
        if (walk.cutShort)
            return DWARF_CB_ABORT;
        if (mark)
            walk.threads.back().lines.push_back("  --- " + walk.signalText + " ---");
        walk.threads.back().lines.push_back(std::move(line));
    }
    return walk.frames >= MAX_FRAMES || walk.pastDeadline() ? DWARF_CB_ABORT : DWARF_CB_OK;
}

// One thread of the crashed process held still while it is read, as a
// debugger holds it, but seized rather than attached: no SIGSTOP is sent. A
// box that ends before it lets a thread go (the dump written at its time
// limit while a thread would not stop) then leaves nothing behind; a
// SIGSTOP still pending would stop the whole crashed game for good, its
// fault handler with it, which waits for the box to end it.
class HeldThread {
public:
    explicit HeldThread(pid_t id) : id_(id) {
        if (::ptrace(PTRACE_SEIZE, id, nullptr, nullptr) != 0) {
            problem_ = std::strerror(errno);
            return;
        }
        seized_ = true;
        if (::ptrace(PTRACE_INTERRUPT, id, nullptr, nullptr) != 0) {
            problem_ = std::strerror(errno);
            return;
        }
        int status = 0;
        pid_t waited = 0;
        while ((waited = ::waitpid(id, &status, __WALL)) < 0 && errno == EINTR) {
        }
        if (waited != id || !WIFSTOPPED(status)) {
            problem_ = waited == id ? "the thread ended" : std::strerror(errno);
            seized_ = waited != id; // an ended thread is no longer traced
            return;
        }
        // Stopped for a signal on its way rather than for the interrupt:
        // the signal goes on when the thread is let go.
        if ((status >> 16) == 0)
            signal_ = WSTOPSIG(status);
        held_ = true;
    }
    ~HeldThread() {
        if (seized_)
            ::ptrace(PTRACE_DETACH, id_, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal_)));
    }
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

    bool held() const { return held_; }
    const std::string& problem() const { return problem_; }

private:
    pid_t id_;
    bool seized_ = false;
    bool held_ = false;
    int signal_ = 0;
    std::string problem_;
};

// Reads one thread's frames into a new section, the thread held meanwhile.
void readThread(Walk& walk, pid_t id, const std::function<int()>& getFrames) {
    {
        const std::lock_guard<std::mutex> hold(walk.lock);
        walk.threads.push_back({});
        walk.threads.back().id = id;
    }
    walk.frames = 0;
    walk.lastWasActivation = false;
    const HeldThread thread(id);
    std::string error;
    if (!thread.held())
        error = "could not be stopped: " + thread.problem();
    else if (getFrames() != 0)
        error = dwfl_errmsg(-1);
    if (!error.empty()) {
        const std::lock_guard<std::mutex> hold(walk.lock);
        if (walk.threads.back().lines.empty())
            walk.threads.back().error = error;
    }
}

int onThread(Dwfl_Thread* thread, void* argument) {
    auto& walk = *static_cast<Walk*>(argument);
    if (walk.pastDeadline())
        return DWARF_CB_ABORT;
    const pid_t id = dwfl_thread_tid(thread);
    if (id != walk.crashedId)
        readThread(walk, id, [&] { return dwfl_thread_getframes(thread, onFrame, argument); });
    return DWARF_CB_OK;
}

// The reader's work: the crashed thread first (when time runs out, it is the
// one read), then the others. Each is held only while it is read.
void readThreads(Walk& walk) {
    if (dwfl_linux_proc_attach(walk.dwfl, walk.processId, true) == 0) {
        readThread(walk, walk.crashedId,
                   [&] { return dwfl_getthread_frames(walk.dwfl, walk.crashedId, onFrame, &walk); });
        if (!walk.pastDeadline())
            dwfl_getthreads(walk.dwfl, onThread, &walk);
    } else {
        const std::string error = dwfl_errmsg(-1);
        const std::lock_guard<std::mutex> hold(walk.lock);
        walk.problem = "the threads could not be read: " + error;
    }
    bool endHere = false;
    {
        const std::lock_guard<std::mutex> hold(walk.lock);
        walk.finished = true;
        endHere = walk.left;
        walk.ended.notify_all();
    }
    if (endHere)
        dwfl_end(walk.dwfl);
}

int onModule(Dwfl_Module* module, void**, const char* name, Dwarf_Addr, void* argument) {
    auto& lines = *static_cast<std::vector<std::string>*>(argument);
    Dwarf_Addr low = 0, high = 0;
    dwfl_module_info(module, nullptr, &low, &high, nullptr, nullptr, nullptr, nullptr);
    std::string line = format("  0x%016llx-0x%016llx %s", static_cast<unsigned long long>(low),
                              static_cast<unsigned long long>(high), name ? name : "?");
    // The build id is known once the module's file has been found and read.
    const unsigned char* bits = nullptr;
    GElf_Addr where = 0;
    Dwarf_Addr bias = 0;
    dwfl_module_getelf(module, &bias);
    const int length = dwfl_module_build_id(module, &bits, &where);
    if (length > 0) {
        line += " build-id ";
        for (int i = 0; i < length; ++i)
            line += format("%02x", bits[i]);
    }
    lines.push_back(line);
    return DWARF_CB_OK;
}

std::string readLink(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The folder below the temporary folder, made for this user only when
// missing; false when it is not a folder of this user's (a link, or another
// user's, which could lead the dump elsewhere).
bool ownFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

} // namespace

// ---------------------------------------------------------------- the fault's side

CrashInfo captureCrash(int signal, const siginfo_t* info, const void* context) {
    CrashInfo crash;
    crash.processId = ::getpid();
    crash.threadId = ::gettid();
    crash.signal = signal;
    if (info) {
        crash.code = info->si_code;
        // Only a fault the system raised has an address.
        if (info->si_code > 0 && carriesAddress(signal))
            crash.faultAddress = reinterpret_cast<u64>(info->si_addr);
    }
    crash.instructionAddress = instructionOf(context);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    crash.time = now.tv_sec;
    return crash;
}

bool CrashCommand::prepare(const std::vector<std::string>& command, const CrashIdentity& identity) {
    argv_[0] = nullptr;
    if (command.empty() || command.size() > MAX_WORDS)
        return false;
    words_ = command;
    words_.push_back(CRASH_INFO_OPTION);
    words_.push_back(identity.applicationName);
    words_.push_back(std::to_string(identity.versionNumber));
    words_.push_back(std::to_string(identity.revisionNumber));
    size_t at = 0;
    for (std::string& word : words_)
        argv_[at++] = word.data();
    firstNumber_ = at;
    for (size_t i = 0; i < NUMBERS; ++i)
        argv_[at++] = numbers_[i];
    argv_[at] = nullptr;
    return true;
}

int CrashCommand::run(const CrashInfo& crash) {
    if (!argv_[0])
        return -1;
    formatDecimal(crash.processId, numbers_[0]);
    formatDecimal(crash.threadId, numbers_[1]);
    formatDecimal(crash.signal, numbers_[2]);
    formatDecimal(crash.code, numbers_[3]);
    formatHex(crash.faultAddress, numbers_[4]);
    formatHex(crash.instructionAddress, numbers_[5]);
    formatDecimal(crash.time, numbers_[6]);

    // The child starts once it has been allowed to trace this process.
    int gate[2];
    const bool gated = ::pipe2(gate, O_CLOEXEC) == 0;
    const pid_t parent = ::getpid();
    // Not fork(): that runs the fork handlers and takes every heap lock, and
    // waits for ever when the fault struck while this thread held one.
    const pid_t child = ::_Fork();
    if (child == 0) {
        // The crash box ends with the game (killed while the box is up) and
        // gets none of its descriptors: not its window's connection, which
        // would keep the window on screen, nor its files.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
        if (gated) {
            ::close(gate[1]);
            char byte = 0;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::close(gate[0]);
        }
        // Nothing of the handler's state of signals: its blocked faults, its
        // own handlers and what it ignores (SIGPIPE, say) are the command's
        // defaults again.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (int signal = 1; signal < NSIG; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP)
                ::sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv_[0], argv_, environ);
        ::_exit(127);
    }
    if (child > 0) {
        running_.store(child);
        ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    }
    if (gated) {
        ::close(gate[0]);
        ::close(gate[1]); // the child reads the end of the pipe
    }
    if (child < 0)
        return -1;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    running_.store(0);
    return ended == child ? status : -1;
}

// ---------------------------------------------------------------- the writer's side

bool parseCrashArguments(const std::vector<std::string>& words, CrashReport& report) {
    size_t at = 0;
    while (at < words.size() && words[at] != CRASH_INFO_OPTION)
        ++at;
    if (words.size() - at < 11)
        return false;
    const auto number = [&](size_t index, int base, auto& out) {
        const std::string& word = words[at + index];
        char* end = nullptr;
        errno = 0;
        using Out = std::remove_reference_t<decltype(out)>;
        if constexpr (std::is_unsigned_v<Out>)
            out = static_cast<Out>(std::strtoull(word.c_str(), &end, base));
        else
            out = static_cast<Out>(std::strtoll(word.c_str(), &end, base));
        return !word.empty() && *end == 0 && errno == 0;
    };
    CrashIdentity who;
    CrashInfo what;
    who.applicationName = words[at + 1];
    const bool ok = number(2, 10, who.versionNumber) && number(3, 10, who.revisionNumber) &&
                    number(4, 10, what.processId) && number(5, 10, what.threadId) && number(6, 10, what.signal) &&
                    number(7, 10, what.code) && number(8, 16, what.faultAddress) &&
                    number(9, 16, what.instructionAddress) && number(10, 10, what.time);
    if (!ok || what.processId <= 0)
        return false;
    report.crash = what;
    report.identity = who;
    return true;
}

std::chrono::milliseconds dumpTimeLimit() {
    const char* value = std::getenv(DUMP_TIME_LIMIT_VARIABLE);
    if (!value || !*value)
        return DUMP_TIME_LIMIT;
    char* end = nullptr;
    errno = 0;
    const long long ms = std::strtoll(value, &end, 10);
    return *end == 0 && errno == 0 && ms >= 0 ? std::chrono::milliseconds(ms) : DUMP_TIME_LIMIT;
}

std::string userTempFolder() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string folder = value;
            if (folder.back() != '/')
                folder += '/';
            return folder;
        }
    }
    return "/tmp/";
}

std::string crashDumpPath(const std::string& temporaryFolder, const std::string& applicationName, s32 version,
                          s32 revision, const std::tm& t, s64 processId, s64 threadId) {
    char name[128];
    std::snprintf(name, sizeof name, "/v%04d.%04d-%04d%02d%02d-%02d%02d%02d-P%ld-T%ld.dmp", version, revision,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, long(processId),
                  long(threadId));
    std::string path = temporaryFolder + applicationName + name;
    return path.size() < PATH_MAX ? path : std::string();
}

std::string signalName(s32 signal) {
    const char* abbreviation = signal > 0 && signal < NSIG ? sigabbrev_np(signal) : nullptr;
    return abbreviation ? std::string("SIG") + abbreviation : format("signal %d", signal);
}

std::string signalCodeText(s32 signal, s32 code) {
    struct Cause {
        s32 signal, code;
        const char* text;
    };
    static constexpr Cause causes[] = {
        {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR: address not mapped to object"},
        {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR: invalid permissions for mapped object"},
        {SIGBUS, BUS_ADRALN, "BUS_ADRALN: invalid address alignment"},
        {SIGBUS, BUS_ADRERR, "BUS_ADRERR: nonexistent physical address"},
        {SIGBUS, BUS_OBJERR, "BUS_OBJERR: object-specific hardware error"},
        {SIGILL, ILL_ILLOPC, "ILL_ILLOPC: illegal opcode"},
        {SIGILL, ILL_ILLOPN, "ILL_ILLOPN: illegal operand"},
        {SIGILL, ILL_ILLADR, "ILL_ILLADR: illegal addressing mode"},
        {SIGILL, ILL_ILLTRP, "ILL_ILLTRP: illegal trap"},
        {SIGILL, ILL_PRVOPC, "ILL_PRVOPC: privileged opcode"},
        {SIGILL, ILL_PRVREG, "ILL_PRVREG: privileged register"},
        {SIGILL, ILL_COPROC, "ILL_COPROC: coprocessor error"},
        {SIGILL, ILL_BADSTK, "ILL_BADSTK: internal stack error"},
        {SIGFPE, FPE_INTDIV, "FPE_INTDIV: integer divide by zero"},
        {SIGFPE, FPE_INTOVF, "FPE_INTOVF: integer overflow"},
        {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV: floating-point divide by zero"},
        {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF: floating-point overflow"},
        {SIGFPE, FPE_FLTUND, "FPE_FLTUND: floating-point underflow"},
        {SIGFPE, FPE_FLTRES, "FPE_FLTRES: floating-point inexact result"},
        {SIGFPE, FPE_FLTINV, "FPE_FLTINV: invalid floating-point operation"},
        {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB: subscript out of range"},
    };
    for (const Cause& cause : causes)
        if (cause.signal == signal && cause.code == code)
            return cause.text;
    switch (code) {
    case SI_USER: return "SI_USER: sent by kill";
    case SI_TKILL: return "SI_TKILL: sent by tkill or raise";
    case SI_QUEUE: return "SI_QUEUE: sent by sigqueue";
    case SI_KERNEL: return "SI_KERNEL: sent by the kernel";
    default: return {};
    }
}

std::string describeCrash(const CrashInfo& crash, const CrashIdentity& identity, const std::string& comment,
                          std::chrono::milliseconds timeLimit) {
    const auto began = std::chrono::steady_clock::now();
    std::string text = "Crash dump of " + identity.applicationName + "\n";
    text += "format: qx text crash dump 1\n";
    text += "application: " + identity.applicationName + "\n";
    text += format("version: %d\n", identity.versionNumber);
    text += format("revision: %d\n", identity.revisionNumber);
    // Each line of the comment on a line of its own.
    size_t start = 0;
    while (start < comment.size()) {
        const size_t end = comment.find('\n', start);
        text += "comment: " + comment.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        start = end == std::string::npos ? comment.size() : end + 1;
    }
    std::tm local{};
    const time_t when = static_cast<time_t>(crash.time);
    localtime_r(&when, &local);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &local);
    text += std::string("time: ") + date + "\n";
    const std::string program = readLink("/proc/" + std::to_string(crash.processId) + "/exe");
    text += format("process: %lld", static_cast<long long>(crash.processId)) +
            (program.empty() ? std::string() : " " + program) + "\n";
    text += format("thread: %lld\n", static_cast<long long>(crash.threadId));
    const char* description = crash.signal > 0 && crash.signal < NSIG ? sigdescr_np(crash.signal) : nullptr;
    text += format("signal: %d ", crash.signal) + signalName(crash.signal) +
            (description ? std::string(" (") + description + ")" : std::string()) + "\n";
    const std::string cause = signalCodeText(crash.signal, crash.code);
    text += format("cause: %d", crash.code) + (cause.empty() ? std::string() : " " + cause) + "\n";
    text += format("fault address: 0x%016llx\n", static_cast<unsigned long long>(crash.faultAddress));
    text += format("instruction address: 0x%016llx\n", static_cast<unsigned long long>(crash.instructionAddress));

    // Debug information comes from this machine's files only: a debuginfod
    // server named in the environment would be asked for every module
    // without it, for minutes, while the game waits for its crash box.
    ::unsetenv("DEBUGINFOD_URLS");
    // The Dwfl keeps pointers to both: they outlive a reader left at work.
    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_linux_proc_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
        .section_address = nullptr,
        .debuginfo_path = &debuginfoPath,
    };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    std::string problem;
    if (!dwfl) {
        problem = dwfl_errmsg(-1);
    } else {
        dwfl_report_begin(dwfl);
        const int reported = dwfl_linux_proc_report(dwfl, pid_t(crash.processId));
        dwfl_report_end(dwfl, nullptr, nullptr);
        if (reported != 0)
            problem = reported > 0 ? std::strerror(reported) : dwfl_errmsg(-1);
    }

    // The modules first: the Dwfl may go on being used by the reader below.
    std::vector<std::string> modules;
    if (dwfl)
        dwfl_getmodules(dwfl, onModule, &modules, 0);

    auto walk = std::make_shared<Walk>();
    walk->dwfl = dwfl;
    walk->signalText = "signal " + signalName(crash.signal) + " arrived here";
    walk->processId = pid_t(crash.processId);
    walk->crashedId = pid_t(crash.threadId);
    walk->deadline = began + timeLimit;
    bool readerLeft = false; // still at work, with the Dwfl
    std::vector<ThreadStack> threads;
    bool cutShort = false;
    // Threads can be read only while this process may trace the crashed one.
    if (dwfl && problem.empty() && crash.processId != ::getpid()) {
        std::thread reader([walk] { readThreads(*walk); });
        std::unique_lock<std::mutex> hold(walk->lock);
        // A moment past the limit: between frames the reader stops by itself.
        if (!walk->ended.wait_until(hold, walk->deadline + std::chrono::milliseconds(250),
                                    [&] { return walk->finished; })) {
            walk->cutShort = true;
            walk->left = readerLeft = true;
        }
        threads = walk->threads;
        problem = walk->problem;
        cutShort = walk->cutShort;
        hold.unlock();
        if (readerLeft)
            reader.detach(); // it ends the Dwfl when it stops, or with this process
        else
            reader.join();
    } else if (problem.empty()) {
        problem = "the threads of the process itself cannot be read";
    }
    if (!problem.empty())
        text += "note: " + problem + "\n";
    if (cutShort)
        text += format("note: cut short after %lld ms: the threads and frames that follow are all that was read in "
                       "time\n",
                       static_cast<long long>(timeLimit.count()));

    // Without the crashed thread's frames, the faulting instruction alone.
    if (crash.instructionAddress != 0) {
        if (threads.empty()) {
            threads.push_back({});
            threads.back().id = pid_t(crash.threadId);
        }
        if (threads.front().lines.empty())
            threads.front().lines.push_back(frameLine(readerLeft ? nullptr : dwfl, 0, crash.instructionAddress, true));
    }
    for (const ThreadStack& thread : threads) {
        text += format("\nthread %d", int(thread.id)) + (thread.id == crash.threadId ? " (crashed)" : "") + "\n";
        for (const std::string& line : thread.lines)
            text += line + "\n";
        if (!thread.error.empty())
            text += "  (no frames: " + thread.error + ")\n";
    }

    text += "\nmodules\n";
    for (const std::string& line : modules)
        text += line + "\n";
    if (dwfl && !readerLeft)
        dwfl_end(dwfl); // lets the threads of the crashed process go on
    return text;
}

std::string writeCrashDump(const CrashInfo& crash, const CrashIdentity& identity, const std::string& comment,
                           std::chrono::milliseconds timeLimit) {
    std::tm local{};
    const time_t when = static_cast<time_t>(crash.time);
    if (!localtime_r(&when, &local))
        return {};
    const std::string temporary = userTempFolder();
    if (identity.applicationName.empty() || identity.applicationName.find('/') != std::string::npos ||
        identity.applicationName == "." || identity.applicationName == ".." ||
        !ownFolder(temporary + identity.applicationName))
        return {};
    const std::string path = crashDumpPath(temporary, identity.applicationName, identity.versionNumber,
                                           identity.revisionNumber, local, crash.processId, crash.threadId);
    if (path.empty())
        return {};
    const std::string text = describeCrash(crash, identity, comment, timeLimit);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return {};
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(file, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    const bool complete = ::close(file) == 0 && done == text.size();
    return complete ? path : std::string();
}

} // namespace platform::crash
