#pragma once
// What the assert dialog shows and how its controls answer, apart from any
// display: a display fills in the developer's actions, the handler reads the
// choice and the ignore check box when it closes.
#include <string>
#include <vector>

#include "assert/ExceptionHandler.h"

namespace qx::assert {

struct Assertion {
    std::string file;
    int line = 0;
    std::string function;
    std::string message;
};

class AssertDialog {
public:
    // Results of the buttons (the values HandleAssert returns).
    enum Choice : int { open = 0, debug = 1, proceed = 2, quit = 3 };

    AssertDialog(const Assertion& assertion, const std::string& programPath, std::vector<StackFrame> frames,
                 int buildA, int buildB, bool debuggerPresent);

    const std::string& title() const { return title_; }
    // The report: message, place, revision and the numbered call stack.
    const std::string& text() const { return text_; }
    // The revision block of the info box.
    const std::string& info() const { return info_; }

    // The frame list: one item per frame, named by its symbol.
    const std::vector<StackFrame>& frames() const { return frames_; }
    int selectedFrame() const { return selectedFrame_; }
    // The selected frame's file and line; empty without a selection or when
    // the frame has no line information.
    const std::string& frameLine() const { return frameLine_; }
    // Selects a frame (-1 or out of range: none).
    void selectFrame(int index);

    bool debugEnabled() const { return debugEnabled_; }
    bool ignoreChecked() const { return ignoreChecked_; }
    bool isOpen() const { return choice_ == open; }
    Choice choice() const { return choice_; }

    void setIgnore(bool checked) { ignoreChecked_ = checked; }
    void toggleIgnore() { ignoreChecked_ = !ignoreChecked_; }
    // Presses a button; the debug button does nothing while it is disabled.
    void press(Choice button);
    // Closed from the title bar or dismissed otherwise: continue.
    void close() { press(proceed); }

private:
    std::string title_;
    std::string text_;
    std::string info_;
    std::vector<StackFrame> frames_;
    int selectedFrame_ = -1;
    std::string frameLine_;
    bool debugEnabled_ = false;
    bool ignoreChecked_ = false;
    Choice choice_ = open;
};

} // namespace qx::assert
