// The GTK window of the assert dialog on a virtual X display (Xvfb). Each
// test runs in a child process of its own, so GTK's process-wide state stays
// out of the other tests. Without Xvfb or libgtk-3 the tests are skipped.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "assert/GtkDialog.h"
#include "tests/assert/SampleDialog.h"
#include "tests/support/VirtualDisplay.h"

namespace qx::assert {
namespace {

// Exit status by which a child reports that the toolkit could not be loaded; the parent turns it
// into a skip, not a failure.
constexpr int skipped = 77;

class GtkDialogTest : public testing::Test {
protected:
    // One virtual display for the suite.
    static void SetUpTestSuite() { display_ = std::make_unique<qx::test::VirtualDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    // Runs the checks in a child process on the virtual display; a child
    // that hangs is stopped after a minute.
    void inChild(const std::function<void(const GtkApi&)>& checks) {
        // An empty name means no virtual display could be started, so the test is skipped before
        // anything is forked.
        if (display_->name().empty())
            GTEST_SKIP() << "no Xvfb";
        // The checks run in the forked process, which exits when they end, so GTK is never
        // initialised in the process that runs the other tests.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With no handler installed, SIGALRM ends the child after 60 seconds; the parent then
            // sees it stopped by a signal rather than exited.
            alarm(60);
            // Set before toolkit() is called, so GTK opens the virtual display and not one
            // inherited from the environment.
            setenv("DISPLAY", display_->name().c_str(), 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            const GtkApi* gtk = GtkDialog::toolkit();
            // A null toolkit means libgtk-3 could not be used; the skip status tells the parent.
            if (!gtk)
                _exit(skipped);
            checks(*gtk);
            // _exit does not flush stdio buffers, so without this the child's test output could be
            // lost.
            std::fflush(stdout);
            // Failures from the checks are recorded in the child's own copy of gtest, so they
            // reach the parent only as exit status 1.
            _exit(testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A hung child stopped by the alarm, or a crash, fails here with the signal's number.
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (WEXITSTATUS(status) == skipped)
            GTEST_SKIP() << "no libgtk-3";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    // Static so that one display serves every test of the suite; it is null before SetUpTestSuite
    // and after TearDownTestSuite.
    static std::unique_ptr<qx::test::VirtualDisplay> display_;
};

std::unique_ptr<qx::test::VirtualDisplay> GtkDialogTest::display_;

using test::sampleDialog;

TEST_F(GtkDialogTest, ShowsTheReportTheFramesAndTheSelectedFramesPlace) {
    inChild([](const GtkApi& gtk) {
        AssertDialog dialog = sampleDialog(false);
        GtkDialog window(gtk, dialog);
        window.processEvents();

        EXPECT_EQ(window.title(), "Assert failed in: /opt/game/bin/game");
        EXPECT_EQ(window.reportText(), dialog.text());
        EXPECT_EQ(window.infoText(), "Revision:\n3456.12\n\n");
        EXPECT_EQ(window.frameItems(), (std::vector<std::string>{"Game::update()", "noLineInfo", "main"}));
        EXPECT_EQ(window.selectedRow(), 0);
        EXPECT_EQ(window.frameLine(), "src/Game.cpp, 120");
        EXPECT_FALSE(window.ignoreChecked());
        EXPECT_FALSE(window.debugSensitive());
        EXPECT_TRUE(window.continueHasFocus());

        // A frame without line information leaves the place empty.
        window.selectRow(1);
        // Choosing a row in the window also moves the dialog's selected frame.
        EXPECT_EQ(dialog.selectedFrame(), 1);
        // Frame 1's file is empty, so its 37, a symbol offset, is not shown as a place.
        EXPECT_EQ(window.frameLine(), "");
        window.selectRow(2);
        EXPECT_EQ(window.frameLine(), "src/main.cpp, 9");
        EXPECT_TRUE(dialog.isOpen());
    });
}

TEST_F(GtkDialogTest, EachControlGivesItsChoiceAndTheCheckBoxIsKept) {
    inChild([](const GtkApi& gtk) {
        enum Action { ignore, debug, proceed, quit, close };
        struct Case {
            const char* name;
            bool debugger;
            std::vector<Action> actions;
            AssertDialog::Choice choice;
            bool ignored;
        };
        // Clicking the insensitive Debug button chooses nothing, closing the window gives proceed,
        // and a second click on Ignore unchecks the box again.
        const Case cases[] = {
            {"continue", false, {proceed}, AssertDialog::proceed, false},
            {"exit", false, {quit}, AssertDialog::quit, false},
            {"debug", true, {debug}, AssertDialog::debug, false},
            {"disabled debug, then close", false, {debug, close}, AssertDialog::proceed, false},
            {"ignore, close", false, {ignore, close}, AssertDialog::proceed, true},
            {"ignore, exit", true, {ignore, quit}, AssertDialog::quit, true},
            {"ignore twice, continue", false, {ignore, ignore, proceed}, AssertDialog::proceed, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            AssertDialog dialog = sampleDialog(c.debugger);
            GtkDialog window(gtk, dialog);
            EXPECT_EQ(window.debugSensitive(), c.debugger);
            for (const Action action : c.actions) {
                switch (action) {
                case ignore: window.clickIgnore(); break;
                case debug: window.click(AssertDialog::debug); break;
                case proceed: window.click(AssertDialog::proceed); break;
                case quit: window.click(AssertDialog::quit); break;
                case close: window.closeWindow(); break;
                }
            }
            EXPECT_EQ(window.ignoreChecked(), c.ignored);
            // run is called only after the actions, and the dialog's choice and box state are read
            // once it returns.
            window.run();
            EXPECT_EQ(dialog.choice(), c.choice);
            EXPECT_EQ(dialog.ignoreChecked(), c.ignored);
        }
    });
}

// A function of the GTK the dialog loaded (or of a library it brought along).
template <typename Function>
Function* loaded(const char* name) {
    // RTLD_NOLOAD finds libgtk-3 only if the process has already loaded it, and never loads it
    // itself. dlsym on that handle also searches the library's dependencies, which is how GDK and
    // Xlib functions are found.
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    void* function = gtk ? dlsym(gtk, name) : nullptr;
    if (gtk)
        dlclose(gtk);
    return reinterpret_cast<Function*>(function);
}

unsigned long xidOf(void* widget) {
    const auto realize = loaded<void(void*)>("gtk_widget_realize");
    const auto window = loaded<void*(void*)>("gtk_widget_get_window");
    const auto xid = loaded<unsigned long(void*)>("gdk_x11_window_get_xid");
    // Realizing the widget creates its GDK window, which gtk_widget_get_window returns and whose X
    // id is then read.
    realize(widget);
    return xid(window(widget));
}

TEST_F(GtkDialogTest, StaysAboveItsOwnerWindow) {
    inChild([](const GtkApi& gtk) {
        const auto newWindow = loaded<void*(int)>("gtk_window_new");
        const auto xDisplay = loaded<void*(void*)>("gdk_x11_display_get_xdisplay");
        const auto defaultDisplay = loaded<void*()>("gdk_display_get_default");
        // Returns nonzero and writes the owner's id when a window carries a transient-for hint,
        // and 0 when it has none.
        const auto transientFor = loaded<int(void*, unsigned long, unsigned long*)>("XGetTransientForHint");
        ASSERT_TRUE(newWindow && xDisplay && defaultDisplay && transientFor);
        void* display = xDisplay(defaultDisplay());

        const unsigned long owner = xidOf(newWindow(0));
        AssertDialog dialog = sampleDialog(false);
        GtkDialog window(gtk, dialog, owner);
        unsigned long shownAbove = 0;
        EXPECT_NE(transientFor(display, xidOf(window.window()), &shownAbove), 0);
        EXPECT_EQ(shownAbove, owner);

        // An owner that does not exist is left out.
        AssertDialog second = sampleDialog(false);
        // An id away from the owner's that the test takes to name no window; the dialog then gets
        // no transient-for hint.
        GtkDialog unowned(gtk, second, owner + 0x100000);
        EXPECT_EQ(transientFor(display, xidOf(unowned.window()), &shownAbove), 0);
    });
}

} // namespace
} // namespace qx::assert
