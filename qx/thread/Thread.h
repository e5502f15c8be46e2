#pragma once
// A thin thread wrapper over std::thread. What the platform cannot do to a
// running thread from outside (suspend it, kill it, raise its priority)
// answers failure.
#include <memory>

#include "qx/code/Types.h"

namespace qx::thread {

using StartFunction = u32 (*)(void* parameter);

// Answers of wait.
constexpr u32 WaitObject0 = 0;
constexpr u32 WaitFailed = 0xFFFFFFFFu;
// The only priority threads run at here.
constexpr s32 PriorityNormal = 0;

class Thread;
using ThreadPtr = std::shared_ptr<Thread>;

class Thread {
public:
    struct State;
    explicit Thread(std::shared_ptr<State> state);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread's system identifier.
    u32 getId() const;
    const std::shared_ptr<State>& getState() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

// Starts start(parameter) on a new thread; with startSuspended it waits for
// resume. The stack size is the platform's default (the argument is not
// used); the priority is applied as setPriority would. Empty on failure.
ThreadPtr createThread(StartFunction start, void* parameter, bool startSuspended, s32 stackSize, s32 priority);
// The calling thread.
ThreadPtr getCurrentThread();

// Lets a thread created suspended run. Returns the previous suspend count
// (1 or 0), or -1 for an empty pointer.
s32 resume(const ThreadPtr& thread);
// Not possible here: -1.
s32 suspend(const ThreadPtr& thread);
// Not possible here: false.
bool terminate(const ThreadPtr& thread, s32 exitCode);

s32 getPriority(const ThreadPtr& thread);
// Only PriorityNormal can be set; other values answer false.
bool setPriority(const ThreadPtr& thread, s32 priority);

// Blocks until the thread has ended: WaitObject0. WaitFailed, at once, for an
// empty pointer, the calling thread itself, a thread not started by
// createThread and one still held suspended (none of them could end first).
u32 wait(const ThreadPtr& thread);
bool hasFinished(const ThreadPtr& thread);

void sleep(s32 milliseconds);
// Ends the calling thread at once (its stack is unwound); a thread started by
// createThread then counts as finished. The code is not kept.
[[noreturn]] void exitThread(s32 code);

} // namespace qx::thread
