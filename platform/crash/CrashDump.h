#pragma once
// Crash dumps: a readable text file (CrashDumpFormat.md) with the signal, the
// fault address, every thread's call stack named from the debug information
// (function, source file, line, through libdw), the loaded modules and the
// program's version and build revision.
//
// A process that faults cannot safely do that work itself (its heap or its
// locks may be what broke), so its fault handler only records the fault
// (captureCrash) and starts a fresh process with the record on its command
// line (CrashCommand); that process reads the crashed one from outside and
// writes the dump (writeCrashDump), while the crashed process waits for it.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace platform::crash {

// What a fault handler knows of the fault.
struct CrashInfo {
    s64 processId = 0;
    s64 threadId = 0;
    s32 signal = 0;
    s32 code = 0;                // the signal's cause (si_code)
    u64 faultAddress = 0;        // si_addr
    u64 instructionAddress = 0;  // the faulting instruction; 0 when unknown
    s64 time = 0;                // seconds since 1970
};

// Who crashed, as the dump names it.
struct CrashIdentity {
    std::string applicationName;
    s32 versionNumber = 0;
    s32 revisionNumber = 0;
};

// Async-signal-safe: the record of a fault from the arguments of a
// SA_SIGINFO handler (the context may be null).
CrashInfo captureCrash(int signal, const siginfo_t* info, const void* context);

// The option that starts the crash record on a command line. It is followed
// by the identity (application name, version, revision) and the record's
// seven numbers.
inline constexpr const char* CRASH_INFO_OPTION = "--crashinfo";

// A command prepared before any fault, run by a fault handler with the
// fault's record appended.
class CrashCommand {
public:
    static constexpr size_t MAX_WORDS = 8;

    // The command (its first word is the program file, at most MAX_WORDS
    // words) followed by CRASH_INFO_OPTION and the identity. False when the
    // command is empty or too long.
    bool prepare(const std::vector<std::string>& command, const CrashIdentity& identity);
    bool isPrepared() const { return argv_[0] != nullptr; }

    // Async-signal-safe: runs the command with the record, lets it read this
    // process (as a debugger would) and waits until it has ended. Returns its
    // wait status, or -1 when it could not be started. Nothing on the way
    // takes a lock or allocates (the fork runs no fork handlers), so a fault
    // that struck while this process held one of the C library's locks, the
    // heap's among them, still reaches the command.
    int run(const CrashInfo& crash);
    // Async-signal-safe: the process of the command while run() waits for
    // it, else 0 (so a stop request can end it).
    pid_t runningProcess() const { return running_.load(); }

private:
    static constexpr size_t NUMBERS = 7;
    static constexpr size_t IDENTITY = 3;
    std::vector<std::string> words_;
    char numbers_[NUMBERS][24] = {};
    char* argv_[MAX_WORDS + 1 + IDENTITY + NUMBERS + 1] = {};
    size_t firstNumber_ = 0;
    std::atomic<pid_t> running_{0};
    static_assert(std::atomic<pid_t>::is_always_lock_free);
};

// A fault with the identity of the program that faulted, as a fresh process
// reads it from its command line.
struct CrashReport {
    CrashInfo crash;
    CrashIdentity identity;
};

// Finds CRASH_INFO_OPTION among the words and reads what follows it. False
// when it is missing or incomplete.
bool parseCrashArguments(const std::vector<std::string>& words, CrashReport& report);

// The user's temporary folder with a closing '/': $TMPDIR, $TMP or $TEMP,
// else "/tmp/".
std::string userTempFolder();

// temporaryFolder + applicationName + "/v%04d.%04d-%04d%02d%02d-%02d%02d%02d-P%ld-T%ld.dmp"
// (version, revision, local time, process, thread); "" when longer than a
// path may be.
std::string crashDumpPath(const std::string& temporaryFolder, const std::string& applicationName, s32 version,
                          s32 revision, const std::tm& localTime, s64 processId, s64 threadId);

// How long the reading of the crashed process's threads may take, while the
// player waits for the crash box.
inline constexpr std::chrono::milliseconds DUMP_TIME_LIMIT{3000};
// The environment variable that sets another limit, in milliseconds: a
// whole dump on a slow or loaded machine, or a short one in tests.
inline constexpr const char* DUMP_TIME_LIMIT_VARIABLE = "QX_CRASH_DUMP_LIMIT_MS";
// DUMP_TIME_LIMIT, or the variable's value when it is a number of 0 or more.
std::chrono::milliseconds dumpTimeLimit();

// Writes the dump of the crashed process (another process, which must still
// exist) into the user's temporary folder below the application's name;
// the comment, when not empty, is written into it. Returns the dump's path,
// or "" when no file could be written. What cannot be read of the process
// (its threads when it may not be traced) is noted in the dump instead.
// The crashed thread is read first; threads and frames still unread when
// the time limit has passed are left out, and the dump says so.
std::string writeCrashDump(const CrashInfo& crash, const CrashIdentity& identity, const std::string& comment = {},
                           std::chrono::milliseconds timeLimit = dumpTimeLimit());

// The dump's text for the crashed process (what writeCrashDump puts in the file).
std::string describeCrash(const CrashInfo& crash, const CrashIdentity& identity, const std::string& comment,
                          std::chrono::milliseconds timeLimit = dumpTimeLimit());

// "SIGSEGV" and the like; "signal N" for others.
std::string signalName(s32 signal);
// The cause of a signal ("SEGV_MAPERR: address not mapped to object" and the like); "" when unknown.
std::string signalCodeText(s32 signal, s32 code);

} // namespace platform::crash
