/*
 * Tests ErrorStatus and ErrorStatusChain, through which nested parse steps record failures in a
 * parent status. parseDigit shows the pattern: build a chain on the parent with a fallback, answer
 * the fallback at once if already in error, otherwise do the work and call setError on failure.
 * The tests cover a root, a null parent, a parent already in error, countAndResetError and the
 * fallback's lifetime.
 */
#include "qx/code/ErrorStatus.h"

#include <gtest/gtest.h>

using qx::code::ErrorStatus;
using qx::code::ErrorStatusChain;

namespace {

// A typed parse in the shape every parser follows.
int parseDigit(ErrorStatus* parent, char c, int* reads = nullptr) {
    // The last argument is the fallback that every early return answers.
    ErrorStatusChain<int> chain(parent, "", -1);
    // Checked before any work, so a parent already in error costs nothing; the test sees reads
    // stay 0.
    if (chain.isError())
        return chain.getFallback();
    if (reads)
        ++*reads;
    if (c < '0' || c > '9') {
        chain.setError();
        return chain.getFallback();
    }
    return c - '0';
}

} // namespace

// An error set through a chain on the root marks the root in error without raising its count.
// Later calls then return -1 even for a valid digit.
TEST(ErrorStatus, RootRecordsFailureWithoutCounting) {
    ErrorStatus root;
    EXPECT_EQ(parseDigit(&root, 'x'), -1);
    EXPECT_TRUE(root.isError());
    EXPECT_EQ(root.getErrorCount(), 0);
    EXPECT_EQ(parseDigit(&root, '7'), -1) << "a parent in error yields the fallback";
}

TEST(ErrorStatus, NullParentNeverEntersError) {
    // With no parent, setError has no effect. parseDigit still answers -1 for the bad character
    // and parses '3' normally.
    ErrorStatusChain<int> chain(nullptr, "", 5);
    chain.setError();
    EXPECT_FALSE(chain.isError());
    EXPECT_EQ(parseDigit(nullptr, 'x'), -1);
    EXPECT_EQ(parseDigit(nullptr, '3'), 3);
}

TEST(ErrorStatus, ParentInErrorShortCircuitsAndTakesNothing) {
    ErrorStatus root;
    root.setError();
    int reads = 0;
    EXPECT_EQ(parseDigit(&root, '4', &reads), -1);
    EXPECT_EQ(reads, 0);
    {
        // A child made on a root already in error starts in error, and the count it adds never
        // reaches the root.
        ErrorStatus child(&root, "");
        EXPECT_TRUE(child.isError());
        child.addErrorCount(3);
    }
    EXPECT_EQ(root.getErrorCount(), 0);
}

TEST(ErrorStatus, CountAndResetKeepsCountButNotError) {
    ErrorStatus root;
    {
        ErrorStatus child(&root, "");
        parseDigit(&child, 'x');
        EXPECT_TRUE(child.isError());
        // This clears the child's error so the next parse succeeds. By the time the child is gone,
        // the root holds count 1 and is not in error.
        child.countAndResetError();
        EXPECT_FALSE(child.isError());
        EXPECT_EQ(parseDigit(&child, '2'), 2);
    }
    EXPECT_FALSE(root.isError());
    EXPECT_EQ(root.getErrorCount(), 1);
}

TEST(ErrorStatus, StringFallbackIsACopy) {
    std::string original = "fallback";
    // The fallback is stored by value, so changing the original afterwards leaves it as it was.
    ErrorStatusChain<std::string> chain(nullptr, "", original);
    original[0] = 'F';
    EXPECT_EQ(chain.getFallback(), "fallback");
}
