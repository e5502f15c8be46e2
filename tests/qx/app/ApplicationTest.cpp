/*
 * Checks the Application base. The global instance exists only between registerInstance and
 * destruction, listener registration keeps duplicates and removes the first match, and the default
 * listener query answers by kind. TestApplication fills the abstract members with fixed answers
 * and exposes the protected listeners vector.
 */
#include <gtest/gtest.h>

#include "qx/app/Application.h"
#include "qx/app/CommandLine.h"

using namespace qx::app;

namespace {

struct TestApplication : Application {
    CommandLine commandLine;
    std::string getWorkingDirectory() const override { return "/"; }
    s32 getSaveFileSystemId() const override { return 1; }
    const CommandLine& getCommandLine() const override { return commandLine; }
    // This aborts, so any test that reaches startup state fails loudly.
    StartupState& getStartupState() override { std::abort(); }
    void setFullscreen(bool) override {}
    bool isFullscreen() const override { return false; }
    bool queryOption() override { return false; }
    void quit(bool) override {}
    void onEvent(s32) override {}
    const std::vector<PlatformCallbackInterface*>& getListeners() const { return listeners; }
};

} // namespace

TEST(Application, InstanceExistsOnlyWhileRegistered) {
    EXPECT_EQ(Application::getInstance(), nullptr);
    EXPECT_FALSE(Application::hasInstance());
    {
        TestApplication app;
        EXPECT_FALSE(Application::hasInstance());
        EXPECT_EQ(app.getDesktopSize(), (Size{0, 0}));
        app.registerInstance();
        EXPECT_EQ(Application::getInstance(), &app);
        app.commandLine = CommandLine::parseText("exe --x 1", "--");
        // The free getCommandLine reads through the registered instance.
        EXPECT_EQ(getCommandLine().getInteger("x"), 1);
    }
    // Destroying the registered app clears the instance again.
    EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST(Application, ListenersKeepDuplicatesAndUnregisterTheFirst) {
    TestApplication app;
    PlatformCallbackInterface a, b;
    app.unregisterPlatformCallbackInterface(&a);
    EXPECT_TRUE(app.getListeners().empty());
    app.registerPlatformCallbackInterface(&a);
    app.registerPlatformCallbackInterface(&b);
    app.registerPlatformCallbackInterface(&a);
    // Removing &a takes out the first of its two entries, which leaves b and then a.
    app.unregisterPlatformCallbackInterface(&a);
    ASSERT_EQ(app.getListeners().size(), 2u);
    EXPECT_EQ(app.getListeners()[0], &b);
    EXPECT_EQ(app.getListeners()[1], &a);
}

TEST(Application, DefaultQueryAnswersKindsTwoAndThree) {
    PlatformCallbackInterface listener;
    // Only kinds 2 and 3 answer true.
    const std::pair<s32, bool> cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {-2, false}};
    for (auto [kind, answer] : cases) EXPECT_EQ(listener.query(kind), answer) << kind;
}
