#pragma once
// Processes and waits for the tests that run a program as a child.
#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace qx::test {

// The processes whose parent is parent.
inline std::set<pid_t> childrenOf(pid_t parent) {
    std::set<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (pid <= 0 || !std::getline(stat, line))
            continue;
        // pid (name) state ppid: the name may hold spaces and parentheses.
        const size_t end = line.rfind(')');
        char state = 0;
        int ppid = 0;
        if (end != std::string::npos && std::sscanf(line.c_str() + end + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == parent)
            children.insert(pid);
    }
    if (proc)
        ::closedir(proc);
    return children;
}

// In a forked child that stands for a program a desktop starts (the game,
// the X server): SIGINT, SIGTERM and SIGPIPE at their defaults and no signal
// blocked, however the test itself was started (a script's background job
// has SIGINT ignored, say).
inline void defaultSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// How long a process may take to end once told to: a sanitized one checks its
// heap for leaks as it exits, which on two busy cores takes many seconds. A
// process that hangs still shows.
inline constexpr std::chrono::seconds PROCESS_END{30};

// Whether done() holds within limit, looked at every 20 ms.
template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (done())
            return true;
    return done();
}

} // namespace qx::test
