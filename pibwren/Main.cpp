// The program's entry point. Without a debugger a fault that reaches it ends
// the program with -1; with one attached, nothing is caught, so that the
// debugger sees every fault.
#include <cstdio>
#include <fstream>
#include <string>

#include "pibwren/main/GameMain.h"

namespace {

bool isDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    return false;
}

} // namespace

int main() {
    if (isDebuggerAttached())
        return pibwren::main::gameMain();
    try {
        return pibwren::main::gameMain();
    } catch (...) {
        std::fputs("Fatal Error: An unknown error occured, causing the application to shut down.\n", stderr);
        return -1;
    }
}
