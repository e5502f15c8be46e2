#pragma once
// What the program does when it faults. Without a debugger attached, the
// signals of a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE) run a handler (on an
// alternate stack in the main thread) that marks the fault, so that the
// game runs no more frames and writes nothing in any thread
// (platform/crash/FaultHold.h), writes the "Fatal Error" lines to standard
// error, lets go of the display (the game's window and its grabs go:
// platform/host/DisplayLoss.h), starts a fresh copy of the program with the
// fault's record (the crash-box command, built at start so that the handler
// only calls async-signal-safe functions: platform/crash/CrashDump.h), waits
// for it and ends with status 255. The fresh copy has the online platform
// write its mini dump of the faulted process, then shows the "Fatal Error"
// box.
#include <string>
#include <vector>

namespace pibwren::main {

// The command-line option that makes the program show the crash box and end.
inline constexpr const char* CRASH_BOX_OPTION = "--crashbox";

// The box's title and text; the handler writes "Fatal Error: " + text.
extern const char* const kFatalErrorTitle;
extern const char* const kFatalErrorText;

// Installs the handler; the crash box is the command given (its first word
// is the program file). False when the handler cannot be installed.
bool installCrashHandler(const std::vector<std::string>& crashBoxCommand);
// The crash box of this program: its own file with CRASH_BOX_OPTION.
std::vector<std::string> ownCrashBoxCommand();
// The crash box, given the program's arguments after its file: when they
// hold a fault's record, the online platform writes its mini dump of the
// faulted process (comment "Minidump comment: no comment\n", the build
// number); then the "Fatal Error" box (nothing on a headless display). Its
// text goes to standard error only without a fault's record: the faulted
// game has written it there already.
void showCrashBox(const std::vector<std::string>& arguments);

// Runs the game: with a debugger attached as it is; otherwise with the
// handler installed (crash box: the command given) and -1 for an exception
// that escapes, after the "Fatal Error" lines on standard error.
int runGuarded(int (*game)(), const std::vector<std::string>& crashBoxCommand);

// A tracer (debugger) is attached to the process.
bool isDebuggerAttached();

} // namespace pibwren::main
