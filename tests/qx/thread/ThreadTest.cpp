#include "qx/thread/Thread.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace qx::thread;

namespace {

struct Job {
    std::atomic<int> runs{0};
    std::atomic<u32> seenId{0};
    std::atomic<bool> afterExit{false};
};

u32 countRun(void* p) {
    auto* job = static_cast<Job*>(p);
    job->seenId = getCurrentThread()->getId();
    ++job->runs;
    return 7;
}

u32 exitEarly(void* p) {
    auto* job = static_cast<Job*>(p);
    ++job->runs;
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
    EXPECT_EQ(wait(t), WaitFailed); // held: waiting would never end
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

TEST(Thread, UnsupportedOperationsAnswerFailure) {
    Job job;
    ThreadPtr t = createThread(countRun, &job, true, 0, PriorityNormal);
    ASSERT_TRUE(t);
    EXPECT_EQ(suspend(t), -1);
    EXPECT_FALSE(terminate(t, 1));
    EXPECT_TRUE(setPriority(t, PriorityNormal));
    EXPECT_FALSE(setPriority(t, 2));
    EXPECT_EQ(getPriority(t), PriorityNormal);
    resume(t);
    EXPECT_EQ(wait(t), WaitObject0);

    ThreadPtr self = getCurrentThread();
    EXPECT_EQ(wait(self), WaitFailed);
    EXPECT_FALSE(hasFinished(self));

    const ThreadPtr none;
    EXPECT_EQ(resume(none), -1);
    EXPECT_EQ(wait(none), WaitFailed);
    EXPECT_FALSE(hasFinished(none));
    EXPECT_FALSE(createThread(nullptr, nullptr, false, 0, 0));
}

TEST(Thread, DroppingThePointerLetsTheThreadFinish) {
    Job job;
    createThread(countRun, &job, false, 0, PriorityNormal).reset();
    // The thread outlives its last pointer; it can still be observed through the job.
    while (job.runs == 0)
        std::this_thread::yield();
}
