/*
 * Tests the host window layer on a headless window. It checks a chain of message handlers, where
 * each installed handler forwards to the one it replaced, and the client area and client-to-screen
 * mapping of a window placed with an offset. It also checks how points and 16-bit words are packed
 * into message parameters, and that the message box writes to standard error when given no window.
 * The handlers append to a shared trace string, so the order a message took through the chain can
 * be compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/host/MessageBox.h"
#include "platform/host/Messages.h"
#include "platform/host/Window.h"

using namespace platform::host;

namespace {
// Each handler appends its name here, so the string records the order in which a message passed
// down the chain.
std::string trace;
// Set to what installing first replaced; first forwards to it, so it must be assigned before any
// message is sent.
MessageHandler firstPrevious = nullptr;
MessageHandler secondPrevious = nullptr;

// Bottom of the chain: returns the message number itself, so a result equal to the sent message
// proves the message reached here.
s64 base(Window*, u32 message, u64, s64) {
    trace += "base;";
    return message;
}
s64 first(Window* w, u32 message, u64 wp, s64 lp) {
    trace += "first;";
    return callMessageHandler(firstPrevious, w, message, wp, lp);
}
s64 second(Window* w, u32 message, u64 wp, s64 lp) {
    trace += "second;";
    // WM_CHAR stops here with 7, so first and base never see it.
    if (message == WM_CHAR) return 7;  // consumed
    return callMessageHandler(secondPrevious, w, message, wp, lp);
}
} // namespace

TEST(Window, HandlerChainPassesMessagesOnAndRestores) {
    Window* w = createHeadlessWindow(640, 480);
    EXPECT_EQ(setMessageHandler(nullptr, &first), nullptr);
    // A null handler is refused and nothing is replaced, so the window keeps its own handler,
    // which the next call returns non-null.
    EXPECT_EQ(setMessageHandler(w, nullptr), nullptr);
    MessageHandler original = setMessageHandler(w, &base);
    ASSERT_NE(original, nullptr);
    firstPrevious = setMessageHandler(w, &first);
    EXPECT_EQ(firstPrevious, &base);
    secondPrevious = setMessageHandler(w, &second);
    EXPECT_EQ(secondPrevious, &first);

    trace.clear();
    // WM_KEYDOWN passes second, first, base, and base's result comes back through both unchanged.
    EXPECT_EQ(sendMessage(w, WM_KEYDOWN, 0, 0), s64(WM_KEYDOWN));
    EXPECT_EQ(trace, "second;first;base;");
    trace.clear();
    EXPECT_EQ(sendMessage(w, WM_CHAR, 'a', 0), 7);
    EXPECT_EQ(trace, "second;");

    // Removing in reverse order restores what each replaced.
    EXPECT_EQ(setMessageHandler(w, secondPrevious), &second);
    EXPECT_EQ(setMessageHandler(w, firstPrevious), &first);
    // After both removals in reverse order, base is installed again.
    EXPECT_EQ(getMessageHandler(w), &base);
    destroyWindow(w);
}

TEST(Window, HeadlessClientArea) {
    // The last two arguments offset the client area on screen: client point 10,20 maps to 110,70.
    Window* w = createHeadlessWindow(880, 660, 100, 50);
    Rect r;
    ASSERT_TRUE(getClientRect(w, r));
    EXPECT_EQ(r.right, 880);
    EXPECT_EQ(r.bottom, 660);
    Point p{10, 20};
    clientToScreen(w, p);
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 70);
    EXPECT_FALSE(getClientRect(nullptr, r));
    destroyWindow(w);
}

TEST(Window, MessageParamPacking) {
    // A negative x checks that the sign survives packing.
    const s64 lp = makePointParam(-5, 416);
    EXPECT_EQ(pointParamX(lp), -5);
    EXPECT_EQ(pointParamY(lp), 416);
    // loWord takes the low 16 bits, 0x5678; hiWord takes the next 16, 0x1234.
    EXPECT_EQ(loWord(0x12345678u), 0x5678u);
    EXPECT_EQ(hiWord(0x12345678u), 0x1234u);
}

TEST(Window, MessageBoxWritesToStandardError) {
    testing::internal::CaptureStderr();
    // With no window the box is written as "title: text" plus a newline, and the call returns.
    showMessageBox(nullptr, "Fatal Error", "Could not create main window.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal Error: Could not create main window.\n");
}
