/*
 * Starts a program with posix_spawn, or posix_spawnp when searching PATH, closing every descriptor
 * from 3 up in the child. A detached thread then waits for the child so that its end is reaped.
 */
#include "platform/host/StartProgram.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform::host {

int startProgram(const std::string& program, const std::vector<std::string>& arguments, bool searchPath) {
    // argv wants writable char pointers, so the arguments are copied; the copies live until the
    // spawn returns.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Every descriptor past standard error is closed in the child, those
    // that libraries opened without close-on-exec included.
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0)
        return error;
    int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    if (error == 0)
        error = searchPath ? posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ)
                           : posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return error;
    std::thread([child] {
        int status = 0;
        // A wait cut short by a signal is retried; any other failure ends the thread.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

} // namespace platform::host
