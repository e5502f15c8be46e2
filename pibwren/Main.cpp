// The program's entry point. Without a debugger a fault ends the program
// with status 255 after the "Fatal Error" lines, the mini dump and the box
// (CrashHandler.h), and so does an exception that reaches it; with one
// attached, nothing is caught, so that the debugger sees every fault.
#include <cstring>

#include "pibwren/main/CrashHandler.h"
#include "pibwren/main/GameMain.h"

int main(int argc, char** argv) {
    using namespace pibwren::main;
    if (argc >= 2 && std::strcmp(argv[1], CRASH_BOX_OPTION) == 0) {
        showCrashBox({argv + 1, argv + argc});
        return 0;
    }
    return runGuarded(&gameMain, ownCrashBoxCommand());
}
