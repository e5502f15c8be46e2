/*
 * Wraps POSIX threads behind shared Thread handles. Each thread's facts live in one State, shared
 * by its handles and by the running thread and guarded by its mutex. A condition variable wakes
 * waiters when the id becomes known, the hold ends or the function finishes. A created thread
 * starts held at its entry until createThread has set its priority; suspend, resume and terminate
 * act only on that hold, never on a thread already running. Priorities map to nice values applied
 * to the kernel thread id.
 */
#include "qx/thread/Thread.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx::thread {

struct Thread::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool ownedHere = false; // started by createThread
    bool idKnown = false;
    s32 suspendCount = 0;   // held at the start while above 0
    bool terminated = false; // ended while held, its function never runs
    bool finished = false;
    u32 id = 0;
    s32 baseNice = 0;
    s32 priority = PriorityNormal;
    StartFunction start = nullptr;
    void* parameter = nullptr;
    pthread_t handle{};
    bool joinable = false;

    ~State() {
        // Only a thread started by createThread has a handle to release.
        if (!joinable)
            return;
        // Never join from the thread itself, nor wait for one still running:
        // a thread outlives the last pointer to it.
        if (!pthread_equal(handle, pthread_self()) && finished)
            pthread_join(handle, nullptr);
        else
            pthread_detach(handle);
    }
};

namespace {
// Lets getCurrentThread hand out the same state a created thread runs with; it is weak, so it does
// not keep the state alive.
thread_local std::weak_ptr<Thread::State> t_current;

u32 currentSystemId() { return static_cast<u32>(::gettid()); }

s32 niceOf(u32 id) {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(id));
    // getpriority may legitimately return -1, so errno, cleared first, tells an error apart; an
    // error counts as nice 0.
    return errno == 0 ? nice : 0;
}

// Marks the thread finished however its start function ends (return or exitThread).
struct FinishGuard {
    Thread::State& state;
    ~FinishGuard() {
        std::lock_guard lock(state.mutex);
        state.finished = true;
        state.changed.notify_all();
    }
};

void* threadEntry(void* argument) {
    // The thread holds its own reference to the state for as long as it runs.
    std::shared_ptr<Thread::State> state(std::move(*static_cast<std::shared_ptr<Thread::State>*>(argument)));
    delete static_cast<std::shared_ptr<Thread::State>*>(argument);
    t_current = state;
    bool run = false;
    {
        std::unique_lock lock(state->mutex);
        // The kernel id is needed before setPriority can reach this thread, and createThread
        // blocks until idKnown is set.
        state->id = currentSystemId();
        state->baseNice = niceOf(state->id);
        state->idKnown = true;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->suspendCount == 0 || state->terminated; });
        run = !state->terminated;
    }
    // Declared after state, so it is destroyed first: finished is set while this thread still
    // holds a reference, and the state may then be freed here on the thread itself.
    FinishGuard guard{*state};
    if (run)
        state->start(state->parameter);
    return nullptr;
}

// The stack size the system is asked for: at least its least, in whole pages.
size_t stackBytes(s32 stackSize) {
    const size_t page = static_cast<size_t>(std::max(::sysconf(_SC_PAGESIZE), 4096L));
    // Rounded up to whole pages: with 4096-byte pages, a request of 20000 bytes that is above the
    // minimum becomes 20480.
    size_t bytes = std::max(static_cast<size_t>(stackSize), static_cast<size_t>(PTHREAD_STACK_MIN));
    return (bytes + page - 1) / page * page;
}
} // namespace

bool niceValueFor(s32 priority, s32 baseNice, s32& nice) {
    s32 wanted = 0;
    switch (priority) {
    case PriorityIdle: wanted = 19; break;
    case PriorityLowest: wanted = baseNice + 10; break;
    case PriorityBelowNormal: wanted = baseNice + 5; break;
    case PriorityNormal: wanted = baseNice; break;
    case PriorityAboveNormal: wanted = baseNice - 5; break;
    case PriorityHighest: wanted = baseNice - 10; break;
    case PriorityTimeCritical: wanted = -20; break;
    default: return false;
    }
    // Idle and time-critical are absolute values; the others are relative to the nice value the
    // thread had at start. With base 15, PriorityLowest gives 25, clamped to 19; with base 0,
    // PriorityHighest gives -10.
    nice = std::clamp(wanted, -20, 19);
    return true;
}

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
Thread::~Thread() = default;

u32 Thread::getId() const { return state_ ? state_->id : 0; }

ThreadPtr createThread(StartFunction start, void* parameter, bool startSuspended, s32 stackSize, s32 priority) {
    if (!start || stackSize < 0)
        return {};
    auto state = std::make_shared<Thread::State>();
    state->ownedHere = true;
    state->start = start;
    state->parameter = parameter;
    state->suspendCount = 1; // until the priority is set
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return {};
    bool ok = stackSize == 0 || pthread_attr_setstacksize(&attributes, stackBytes(stackSize)) == 0;
    auto* argument = new std::shared_ptr<Thread::State>(state);
    if (ok)
        ok = pthread_create(&state->handle, &attributes, threadEntry, argument) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) {
        delete argument;
        return {};
    }
    state->joinable = true;
    {
        std::unique_lock lock(state->mutex);
        // setPriority needs the thread's id, which only the thread itself can read.
        state->changed.wait(lock, [&] { return state->idKnown; });
    }
    auto thread = std::make_shared<Thread>(state);
    // A failure here is ignored and leaves the recorded priority at PriorityNormal.
    setPriority(thread, priority);
    if (!startSuspended)
        resume(thread);
    return thread;
}

ThreadPtr getCurrentThread() {
    if (auto state = t_current.lock())
        return std::make_shared<Thread>(std::move(state));
    // A thread not made by createThread gets a fresh state with ownedHere false, so wait and
    // terminate refuse it. Later calls on the same thread reuse that state through t_current while
    // a handle keeps it alive.
    auto state = std::make_shared<Thread::State>();
    state->id = currentSystemId();
    state->baseNice = niceOf(state->id);
    state->idKnown = true;
    t_current = state;
    return std::make_shared<Thread>(std::move(state));
}

s32 resume(const ThreadPtr& thread) {
    if (!thread || !thread->getState())
        return -1;
    auto& state = *thread->getState();
    std::lock_guard lock(state.mutex);
    const s32 previous = state.suspendCount;
    // Returns the count before the call, which is 0 when the thread was not held; reaching 0
    // releases the entry wait.
    if (previous > 0 && --state.suspendCount == 0)
        state.changed.notify_all();
    return previous;
}

s32 suspend(const ThreadPtr& thread) {
    if (!thread || !thread->getState())
        return -1;
    auto& state = *thread->getState();
    std::lock_guard lock(state.mutex);
    // A running thread cannot be held again; suspend only deepens the start hold.
    if (state.suspendCount == 0 || state.terminated)
        return -1;
    return state.suspendCount++;
}

bool terminate(const ThreadPtr& thread, s32) {
    if (!thread || !thread->getState())
        return false;
    auto& state = *thread->getState();
    std::lock_guard lock(state.mutex);
    if (!state.ownedHere || state.suspendCount == 0 || state.terminated)
        return false;
    // The entry wakes, skips the start function and still marks the thread finished.
    state.terminated = true;
    state.changed.notify_all();
    return true;
}

s32 getPriority(const ThreadPtr& thread) {
    if (!thread || !thread->getState())
        return PriorityNormal;
    auto& state = *thread->getState();
    std::lock_guard lock(state.mutex);
    return state.priority;
}

bool setPriority(const ThreadPtr& thread, s32 priority) {
    if (!thread || !thread->getState())
        return false;
    auto& state = *thread->getState();
    std::lock_guard lock(state.mutex);
    s32 nice = 0;
    if (state.finished || state.terminated || !niceValueFor(priority, state.baseNice, nice))
        return false;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(state.id), nice) != 0)
        return false;
    state.priority = priority;
    return true;
}

u32 wait(const ThreadPtr& thread) {
    if (!thread || !thread->getState())
        return WaitFailed;
    auto& state = *thread->getState();
    // Waiting for oneself, or for a thread this wrapper does not see end,
    // would never return.
    if (!state.ownedHere || state.id == currentSystemId())
        return WaitFailed;
    std::unique_lock lock(state.mutex);
    if (state.suspendCount > 0 && !state.terminated)
        return WaitFailed; // held suspended: it cannot end
    state.changed.wait(lock, [&] { return state.finished; });
    return WaitObject0;
}

bool hasFinished(const ThreadPtr& thread) {
    if (!thread || !thread->getState())
        return false;
    auto& state = *thread->getState();
    std::lock_guard lock(state.mutex);
    return state.finished;
}

void sleep(s32 milliseconds) {
    // Zero and negative durations return at once.
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void exitThread(s32 code) {
    // Unwinds the calling thread; the finish guard of a wrapped thread runs.
    pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(code)));
}

} // namespace qx::thread
