#include "qx/thread/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace qx::thread {

struct Thread::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool ownedHere = false; // started by createThread
    bool idKnown = false;
    bool released = false;  // may run (not held suspended)
    bool finished = false;
    u32 id = 0;
    s32 priority = PriorityNormal;
    std::thread worker;

    ~State() {
        if (!worker.joinable())
            return;
        // Never join from the thread itself, nor wait for one still running:
        // a thread outlives the last pointer to it.
        if (worker.get_id() != std::this_thread::get_id() && finished)
            worker.join();
        else
            worker.detach();
    }
};

namespace {
thread_local std::weak_ptr<Thread::State> t_current;

u32 currentSystemId() { return static_cast<u32>(::gettid()); }

// Marks the thread finished however its start function ends (return or exitThread).
struct FinishGuard {
    Thread::State& state;
    ~FinishGuard() {
        std::lock_guard lock(state.mutex);
        state.finished = true;
        state.changed.notify_all();
    }
};
} // namespace

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
Thread::~Thread() = default;

u32 Thread::getId() const { return state_ ? state_->id : 0; }

ThreadPtr createThread(StartFunction start, void* parameter, bool startSuspended, s32 /*stackSize*/,
                       s32 priority) {
    if (!start)
        return {};
    auto state = std::make_shared<Thread::State>();
    state->ownedHere = true;
    try {
        state->worker = std::thread([state, start, parameter] {
            t_current = state;
            {
                std::unique_lock lock(state->mutex);
                state->id = currentSystemId();
                state->idKnown = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
            }
            FinishGuard guard{*state};
            start(parameter);
        });
    } catch (const std::system_error&) {
        return {};
    }
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->idKnown; });
    }
    auto thread = std::make_shared<Thread>(state);
    setPriority(thread, priority);
    if (!startSuspended)
        resume(thread);
    return thread;
}

ThreadPtr getCurrentThread() {
    if (auto state = t_current.lock())
        return std::make_shared<Thread>(std::move(state));
    auto state = std::make_shared<Thread::State>();
    state->id = currentSystemId();
    state->idKnown = true;
    state->released = true;
    t_current = state;
    return std::make_shared<Thread>(std::move(state));
}

s32 resume(const ThreadPtr& thread) {
    if (!thread || !thread->getState())
        return -1;
    auto& state = *thread->getState();
    std::lock_guard lock(state.mutex);
    if (state.released)
        return 0;
    state.released = true;
    state.changed.notify_all();
    return 1;
}

s32 suspend(const ThreadPtr&) { return -1; }

bool terminate(const ThreadPtr&, s32) { return false; }

s32 getPriority(const ThreadPtr& thread) {
    if (!thread || !thread->getState())
        return PriorityNormal;
    return thread->getState()->priority;
}

bool setPriority(const ThreadPtr& thread, s32 priority) {
    return thread && thread->getState() && priority == PriorityNormal;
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
    if (!state.released)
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
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void exitThread(s32 code) {
    // Unwinds the calling thread; the finish guard of a wrapped thread runs.
    pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(code)));
}

} // namespace qx::thread
