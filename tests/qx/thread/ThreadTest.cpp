/*
 * Tests the thread wrapper on Linux: creating threads running or held, waiting, the hold count,
 * early exit and termination, stack size, and the mapping of priority levels to per-thread nice
 * values. Each worker receives a Job by pointer and reports through its atomic fields, which the
 * test reads after wait or, in one case, by polling. ThreadPtr behaves as a pointer-like handle.
 * An empty handle, the calling thread, or a thread in the wrong state answers -1, false or
 * WaitFailed instead of acting. The privilege-dropping case runs in a death-test child so the test
 * process keeps its rights.
 */
#include "qx/thread/Thread.h"

#include <linux/capability.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

using namespace qx::thread;

namespace {

struct Job {
    // Atomic because the worker writes these fields while the test thread reads them.
    std::atomic<int> runs{0};
    std::atomic<u32> seenId{0};
    std::atomic<bool> afterExit{false};
};

u32 countRun(void* p) {
    auto* job = static_cast<Job*>(p);
    // Written before runs is increased, so once runs is 1 the identifier is already stored.
    job->seenId = getCurrentThread()->getId();
    ++job->runs;
    // The thread's return value; nothing here reads it.
    return 7;
}

u32 exitEarly(void* p) {
    auto* job = static_cast<Job*>(p);
    ++job->runs;
    // Ends the thread at this point, so the two lines below never run.
    exitThread(3);
    job->afterExit = true; // never reached
    return 0;
}

} // namespace

TEST(Thread, RunsAndCanBeWaitedFor) {
    Job job;
    ThreadPtr t = createThread(countRun, &job, false, 0, PriorityNormal);
    ASSERT_TRUE(t);
    EXPECT_EQ(wait(t), WaitObject0);
    EXPECT_TRUE(hasFinished(t));
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.seenId, t->getId()); // the thread sees itself under the same identifier
    EXPECT_NE(t->getId(), getCurrentThread()->getId());
    EXPECT_EQ(wait(t), WaitObject0); // a finished thread answers at once
}

TEST(Thread, SuspendedThreadStartsOnResume) {
    Job job;
    ThreadPtr t = createThread(countRun, &job, true, 0, PriorityNormal);
    ASSERT_TRUE(t);
    EXPECT_FALSE(hasFinished(t));
    EXPECT_EQ(job.runs, 0);
    // Waiting on a thread that is still held answers WaitFailed at once instead of blocking
    // forever.
    EXPECT_EQ(wait(t), WaitFailed); // held: waiting would never end
    // resume answers the hold count before the call: 1 here, and 0 once the thread is no longer
    // held, as the last line shows.
    EXPECT_EQ(resume(t), 1);
    EXPECT_EQ(wait(t), WaitObject0);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(resume(t), 0);
}

TEST(Thread, ExitThreadEndsTheThreadAtOnce) {
    Job job;
    ThreadPtr t = createThread(exitEarly, &job, false, 0, PriorityNormal);
    ASSERT_TRUE(t);
    EXPECT_EQ(wait(t), WaitObject0);
    EXPECT_TRUE(hasFinished(t));
    EXPECT_EQ(job.runs, 1);
    EXPECT_FALSE(job.afterExit);
}

TEST(Thread, EmptyPointersAndTheCallingThreadAnswerFailure) {
    // The calling thread cannot wait on, suspend or end itself, and each such call answers
    // failure.
    ThreadPtr self = getCurrentThread();
    EXPECT_EQ(wait(self), WaitFailed);
    EXPECT_FALSE(hasFinished(self));
    EXPECT_EQ(suspend(self), -1);
    EXPECT_FALSE(terminate(self, 1));

    const ThreadPtr none;
    EXPECT_EQ(resume(none), -1);
    EXPECT_EQ(suspend(none), -1);
    EXPECT_FALSE(terminate(none, 1));
    EXPECT_FALSE(setPriority(none, PriorityNormal));
    EXPECT_EQ(wait(none), WaitFailed);
    EXPECT_FALSE(hasFinished(none));
    EXPECT_FALSE(createThread(nullptr, nullptr, false, 0, 0));
    Job job;
    // A negative stack size is refused, unlike 0, which asks for the default.
    EXPECT_FALSE(createThread(countRun, &job, false, -1, 0));
}

// A thread held at its start has run none of its code, so it can be held
// more deeply or ended; once it runs, neither is possible.
TEST(Thread, OnlyAThreadHeldAtItsStartCanBeSuspendedOrTerminated) {
    Job job;
    ThreadPtr held = createThread(countRun, &job, true, 0, PriorityNormal);
    ASSERT_TRUE(held);
    // suspend also answers the count before the call, so across these four calls the count runs 1,
    // 2, 1, 0.
    EXPECT_EQ(suspend(held), 1);
    EXPECT_EQ(resume(held), 2);
    EXPECT_EQ(wait(held), WaitFailed); // still held once
    EXPECT_EQ(resume(held), 1);
    EXPECT_EQ(wait(held), WaitObject0);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(suspend(held), -1);
    EXPECT_FALSE(terminate(held, 1));

    Job ended;
    ThreadPtr doomed = createThread(countRun, &ended, true, 0, PriorityNormal);
    ASSERT_TRUE(doomed);
    // Ending a held thread succeeds and the thread counts as finished. countRun never ran, so
    // ended.runs stays 0.
    EXPECT_TRUE(terminate(doomed, 5));
    EXPECT_EQ(wait(doomed), WaitObject0);
    EXPECT_TRUE(hasFinished(doomed));
    EXPECT_EQ(ended.runs, 0);
    EXPECT_FALSE(terminate(doomed, 5));
    EXPECT_EQ(suspend(doomed), -1);
}

namespace {
std::atomic<size_t> g_seenStack{0};
// Runs inside the new thread and reads that thread's own stack size through pthread_getattr_np.
// The size stays 0 if that call fails.
u32 readStackSize(void*) {
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    g_seenStack = size;
    return 0;
}
// The size a freshly initialised pthread attribute object carries, which a request of 0 is
// expected to match.
size_t defaultStackSize() {
    pthread_attr_t attributes;
    size_t size = 0;
    pthread_attr_init(&attributes);
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}
} // namespace

TEST(Thread, ThreadsGetTheirStackSize) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        s32 asked;
        size_t least;
    };
    // A request of 1 is raised to PTHREAD_STACK_MIN. 256 KiB + 1 byte must come back at least that
    // large but less than one page larger, which allows rounding up to a whole page.
    for (const Case& c : {Case{0, defaultStackSize()}, Case{1, size_t(PTHREAD_STACK_MIN)},
                          Case{256 * 1024 + 1, 256 * 1024 + 1}, Case{16 << 20, size_t(16) << 20}}) {
        g_seenStack = 0;
        ThreadPtr t = createThread(readStackSize, nullptr, false, c.asked, PriorityNormal);
        ASSERT_TRUE(t) << c.asked;
        ASSERT_EQ(wait(t), WaitObject0);
        EXPECT_GE(g_seenStack.load(), c.least) << c.asked;
        EXPECT_LT(g_seenStack.load(), c.least + page) << c.asked;
    }
}

TEST(Thread, PriorityLevelsMapToNiceValues) {
    struct Case {
        s32 priority, base, nice;
    };
    // Most levels add an offset to the base nice value, clamped to -20..19. Lowest from 15 is 15 +
    // 10 = 25, clamped to 19; Highest from -15 is -25, clamped to -20. TimeCritical from base 5
    // also gives -20.
    for (const Case& c : {Case{PriorityIdle, 0, 19}, Case{PriorityLowest, 0, 10}, Case{PriorityBelowNormal, 0, 5},
                          Case{PriorityNormal, 3, 3}, Case{PriorityAboveNormal, 0, -5}, Case{PriorityHighest, 0, -10},
                          Case{PriorityTimeCritical, 5, -20}, Case{PriorityLowest, 15, 19},
                          Case{PriorityHighest, -15, -20}}) {
        s32 nice = 99;
        EXPECT_TRUE(niceValueFor(c.priority, c.base, nice)) << c.priority;
        EXPECT_EQ(nice, c.nice) << c.priority << " from " << c.base;
    }
    s32 nice = 99;
    // Values between or outside the defined levels are rejected; nice serves only as an output.
    for (const s32 notALevel : {3, -3, 14, 16, 100})
        EXPECT_FALSE(niceValueFor(notALevel, 0, nice)) << notALevel;
}

namespace {
s32 niceOfThread(const ThreadPtr& t) {
    // getpriority can return -1 as a real nice value, so errno is reset first.
    errno = 0;
    // On Linux a thread identifier passed with PRIO_PROCESS selects that single thread, which is
    // how a per-thread nice value is read.
    return getpriority(PRIO_PROCESS, t->getId());
}

// Takes away the right to raise priorities, as an unprivileged process has it.
void dropNiceRights() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) == 0) {
        // Clears CAP_SYS_NICE from the effective set. The zero RLIMIT_NICE below then forbids
        // lowering the nice value, that is, raising priority.
        data[0].effective &= ~(1u << CAP_SYS_NICE);
        syscall(SYS_capset, &header, data);
    }
    const rlimit none{0, 0};
    setrlimit(RLIMIT_NICE, &none);
}
} // namespace

TEST(Thread, PriorityBecomesTheThreadsNiceValue) {
    Job job;
    // Created held so it cannot finish before its nice value is read.
    ThreadPtr t = createThread(countRun, &job, true, 0, PriorityBelowNormal);
    ASSERT_TRUE(t);
    const s32 base = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(getPriority(t), PriorityBelowNormal);
    // The expected value is the process's own nice value plus the level's offset, capped at 19.
    EXPECT_EQ(niceOfThread(t), std::min(base + 5, 19));
    EXPECT_TRUE(setPriority(t, PriorityLowest));
    EXPECT_EQ(niceOfThread(t), std::min(base + 10, 19));
    // 7 is not a level, so the call fails and the stored priority is unchanged.
    EXPECT_FALSE(setPriority(t, 7));
    EXPECT_EQ(getPriority(t), PriorityLowest);
    resume(t);
    ASSERT_EQ(wait(t), WaitObject0);
    // Once the thread has ended its priority cannot be changed, and getPriority still answers the
    // last level set.
    EXPECT_FALSE(setPriority(t, PriorityNormal)); // ended
    EXPECT_EQ(getPriority(t), PriorityLowest);
}

TEST(ThreadDeathTest, ARefusedPriorityChangeAnswersFalse) {
    // The threadsafe style runs the child as a fresh execution of the test binary, so the
    // capability and limit changes stay in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if all of these held: lowering worked, raising back to Normal was
    // refused and left the level unchanged, and a thread asked to start at Highest still ran and
    // reports Normal.
    EXPECT_EXIT(
        {
            dropNiceRights();
            Job job;
            ThreadPtr t = createThread(countRun, &job, true, 0, PriorityLowest);
            const bool lowered = t && getPriority(t) == PriorityLowest;
            const bool raised = setPriority(t, PriorityNormal);
            const bool kept = getPriority(t) == PriorityLowest;
            // A thread started at a raised priority runs all the same.
            Job other;
            ThreadPtr high = createThread(countRun, &other, false, 0, PriorityHighest);
            const bool ran = high && wait(high) == WaitObject0 && other.runs == 1 &&
                             getPriority(high) == PriorityNormal;
            resume(t);
            wait(t);
            std::exit(lowered && !raised && kept && ran ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// job lives on this test's stack. Polling until runs is 1 keeps it alive through the worker's last
// write, since countRun touches the job no more after that.
TEST(Thread, DroppingThePointerLetsTheThreadFinish) {
    Job job;
    // Releasing the only handle right after creation must not keep the thread from running to its
    // end.
    createThread(countRun, &job, false, 0, PriorityNormal).reset();
    // The thread outlives its last pointer; it can still be observed through the job.
    while (job.runs == 0)
        std::this_thread::yield();
}
