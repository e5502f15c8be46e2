// The dialog's content and answers, apart from any display.
#include <gtest/gtest.h>

#include "assert/AssertDialog.h"
#include "tests/assert/SampleDialog.h"

namespace qx::assert {
namespace {

using test::sampleDialog;

// The sample report's text runs in order: message, file, line, function, revision, the
// additional-info banner, the title, then the call stack numbered from 1. A frame with no file or
// line, such as "noLineInfo", shows only its name. frameLine gives "file, line" for the selected
// frame.
TEST(AssertDialog, ShowsTheReportAndSelectsTheFirstFrame) {
    const AssertDialog dialog = sampleDialog();
    EXPECT_EQ(dialog.title(), "Assert failed in: /opt/game/bin/game");
    EXPECT_EQ(dialog.info(), "Revision:\n3456.12\n\n");
    EXPECT_EQ(dialog.text(), "speed > 0\nFile: src/Thing.cpp\nLine: 42\n\nFunction:\nvoid Thing::go()\n\n"
                             "Revision:\n3456.12\n\n*** Additional Info ***\n\n"
                             "Assert failed in: /opt/game/bin/game\n\nCall stack:\n"
                             "1> Game::update() (src/Game.cpp, 120)\n2> noLineInfo\n3> main (src/main.cpp, 9)\n");
    ASSERT_EQ(dialog.frames().size(), 3u);
    EXPECT_EQ(dialog.selectedFrame(), 0);
    EXPECT_EQ(dialog.frameLine(), "src/Game.cpp, 120");
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_FALSE(dialog.ignoreChecked());
}

// The cases run in order on one dialog. Any index outside 0..2, such as -1 or 3, leaves nothing
// selected (-1). Selecting frame 1, which has no place, gives an empty line.
TEST(AssertDialog, SelectingAFrameShowsItsPlaceWhenItHasOne) {
    struct Case {
        int select;
        int selected;
        const char* line;
    };
    const Case cases[] = {
        {2, 2, "src/main.cpp, 9"}, {1, 1, ""}, {-1, -1, ""}, {3, -1, ""}, {0, 0, "src/Game.cpp, 120"},
    };
    AssertDialog dialog = sampleDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        dialog.selectFrame(c.select);
        EXPECT_EQ(dialog.selectedFrame(), c.selected);
        EXPECT_EQ(dialog.frameLine(), c.line);
    }

    // A dialog with no frames starts with nothing selected. With both build numbers zero, the
    // revision reads "0.0".
    const AssertDialog empty({"f.cpp", 1, "f", "m"}, "/p", {}, 0, 0, false);
    EXPECT_EQ(empty.selectedFrame(), -1);
    EXPECT_EQ(empty.frameLine(), "");
    EXPECT_NE(empty.text().find("Revision:\n0.0\n\n"), std::string::npos);
}

// While debugEnabled is false, pressing debug does nothing and the dialog stays open. The first
// accepted press fixes the choice, so the later proceed press does not change it. The ignore check
// box is kept alongside whatever was chosen.
TEST(AssertDialog, TheFirstButtonDecidesAndDebugNeedsADebugger) {
    AssertDialog noDebugger = sampleDialog(false);
    EXPECT_FALSE(noDebugger.debugEnabled());
    noDebugger.press(AssertDialog::debug);
    EXPECT_TRUE(noDebugger.isOpen());
    noDebugger.press(AssertDialog::quit);
    noDebugger.press(AssertDialog::proceed);
    EXPECT_EQ(noDebugger.choice(), AssertDialog::quit);

    AssertDialog debugger = sampleDialog(true);
    debugger.setIgnore(true);
    debugger.press(AssertDialog::debug);
    EXPECT_EQ(debugger.choice(), AssertDialog::debug);
    EXPECT_TRUE(debugger.ignoreChecked());
}

} // namespace
} // namespace qx::assert
