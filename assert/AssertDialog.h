#pragma once
// What the assert dialog shows and how its controls answer, apart from any
// display: a display fills in the developer's actions, the handler reads the
// choice and the ignore check box when it closes.
#include <string>

namespace qx::assert {

class ExceptionHandler;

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

    AssertDialog(const Assertion& assertion, const ExceptionHandler& stack, int buildA, int buildB,
                 bool debuggerPresent);

    const std::string& title() const { return title_; }
    // The message, place, revision and numbered call stack.
    const std::string& text() const { return text_; }
    const std::string& revision() const { return revision_; }

    bool debugEnabled() const { return debugEnabled_; }
    bool ignoreChecked() const { return ignoreChecked_; }
    bool isOpen() const { return choice_ == open; }
    Choice choice() const { return choice_; }

    void toggleIgnore() { ignoreChecked_ = !ignoreChecked_; }
    // Presses a button; the debug button does nothing while it is disabled.
    void press(Choice button);
    // Closed from the title bar or dismissed otherwise: continue.
    void close() { press(proceed); }

private:
    std::string title_;
    std::string text_;
    std::string revision_;
    bool debugEnabled_ = false;
    bool ignoreChecked_ = false;
    Choice choice_ = open;
};

} // namespace qx::assert
