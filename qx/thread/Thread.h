#pragma once
// A thin wrapper over POSIX threads: start with a stack size and a priority,
// optionally held at the start until resumed, wait for the end.
//
// Priorities are the Windows-style levels below, carried out as the thread's
// nice value relative to the nice value it started with; an unprivileged
// process may lower a thread's priority but not raise it again, and a change
// the system refuses answers false. A running thread can be neither
// suspended nor terminated from outside without risking the process (it may
// hold a lock another thread needs), so both work only on a thread that is
// still held at its start and has run none of its code.
#include <memory>

#include "qx/code/Types.h"

namespace qx::thread {

using StartFunction = u32 (*)(void* parameter);

// Answers of wait.
constexpr u32 WaitObject0 = 0;
constexpr u32 WaitFailed = 0xFFFFFFFFu;

// Priority levels.
constexpr s32 PriorityIdle = -15;
constexpr s32 PriorityLowest = -2;
constexpr s32 PriorityBelowNormal = -1;
constexpr s32 PriorityNormal = 0;
constexpr s32 PriorityAboveNormal = 1;
constexpr s32 PriorityHighest = 2;
constexpr s32 PriorityTimeCritical = 15;

// The nice value a priority level asks for, given the thread's base nice
// value, within the system's range -20..19; false for a value that is not a
// priority level.
bool niceValueFor(s32 priority, s32 baseNice, s32& nice);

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

// Starts start(parameter) on a new thread with a stack of stackSize bytes
// (0: the system's default; smaller sizes are raised to the system's least
// and rounded up to whole pages). With startSuspended it is held at its
// start until resumed. The priority is applied as setPriority would; the
// thread starts even when the system refuses it. Empty on failure (no
// function, a negative stack size, or no thread could be made).
ThreadPtr createThread(StartFunction start, void* parameter, bool startSuspended, s32 stackSize, s32 priority);
// The calling thread.
ThreadPtr getCurrentThread();

// Lowers the suspend count of a thread held at its start; at 0 it runs.
// Returns the previous count (0 when it was running already), or -1 for an
// empty pointer.
s32 resume(const ThreadPtr& thread);
// Raises the suspend count of a thread still held at its start and returns
// the previous count; -1 for any other thread.
s32 suspend(const ThreadPtr& thread);
// Ends a thread still held at its start without running its function (it
// counts as finished); false for any other thread.
bool terminate(const ThreadPtr& thread, s32 exitCode);

// The level last set (PriorityNormal at first).
s32 getPriority(const ThreadPtr& thread);
// False for an empty pointer, a value that is not a priority level, a
// thread that has ended and a change the system refuses; the level stays.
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
