#pragma once
// Processes and waits for the tests that run a program as a child.
#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace qx::test {

// The state letter and parent of process pid; false when it is gone.
inline bool stateOf(pid_t pid, char& state, int& parent) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // pid (name) state ppid: the name may hold spaces and parentheses.
    const size_t end = line.rfind(')');
    return end != std::string::npos && std::sscanf(line.c_str() + end + 1, " %c %d", &state, &parent) == 2;
}

// The state letter of process pid (Z: ended, not yet collected); 0 when gone.
inline char processState(pid_t pid) {
    char state = 0;
    int parent = 0;
    return stateOf(pid, state, parent) ? state : 0;
}

// The processes whose parent is parent.
inline std::set<pid_t> childrenOf(pid_t parent) {
    std::set<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        char state = 0;
        int ppid = 0;
        if (pid > 0 && stateOf(pid, state, ppid) && ppid == parent)
            children.insert(pid);
    }
    if (proc)
        ::closedir(proc);
    return children;
}

// What the kernel says of each thread of process: its name, state, the
// system call it is in and where it waits.
inline std::string threadsOf(pid_t process) {
    std::string text;
    const std::string task = "/proc/" + std::to_string(process) + "/task";
    DIR* threads = ::opendir(task.c_str());
    while (const dirent* entry = threads ? ::readdir(threads) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = task + "/" + entry->d_name;
        const auto read = [&](const char* name) {
            std::ifstream file(folder + "/" + name);
            std::string line;
            std::getline(file, line);
            return line;
        };
        const std::string stat = read("stat");
        const size_t end = stat.rfind(')');
        text += "  thread " + stat.substr(0, end == std::string::npos ? 0 : end + 1) + " " +
                (end == std::string::npos ? "" : stat.substr(end + 2, 1)) + ", waits in " + read("wchan") +
                ", system call " + read("syscall") + "\n";
    }
    if (threads)
        ::closedir(threads);
    return text;
}

// The threads of process and of the processes below it, as the kernel and
// (where it is at hand) gdb see them: shown when a process did not end in
// time, to tell a hang from a slow machine.
inline std::string stacksOf(pid_t process) {
    std::string stacks;
    std::set<pid_t> all{process};
    for (std::set<pid_t> next{process}; !next.empty();) {
        std::set<pid_t> below;
        for (const pid_t parent : next)
            for (const pid_t child : childrenOf(parent))
                if (all.insert(child).second)
                    below.insert(child);
        next = below;
    }
    for (const pid_t pid : all) {
        std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline");
        std::string words((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
        std::replace(words.begin(), words.end(), '\0', ' ');
        stacks += "process " + std::to_string(pid) + " (" + words + "):\n" + threadsOf(pid);
        const std::string command = "command -v gdb >/dev/null && timeout -k 5 60 gdb -batch -nx -p " +
                                    std::to_string(pid) +
                                    " -ex 'thread apply all bt 30' </dev/null 2>&1 |"
                                    " grep -vE '^(\\[|Using host|warning: |$)'";
        if (FILE* gdb = ::popen(command.c_str(), "r")) {
            char line[1024];
            while (std::fgets(line, sizeof line, gdb))
                stacks += line;
            ::pclose(gdb);
        }
    }
    return stacks;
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
// heap for leaks as it exits (each leak of the system's libraries matched
// against the suppressions), which on two cores shared with busy loops took
// over thirty seconds. A process that hangs still shows.
inline constexpr std::chrono::seconds PROCESS_END{60};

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
