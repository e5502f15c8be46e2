#include "assert/AssertDialog.h"

#include "assert/ExceptionHandler.h"

namespace qx::assert {

// Texts are appended, never formatted: the caller's texts may hold '%'.
AssertDialog::AssertDialog(const Assertion& assertion, const ExceptionHandler& stack, int buildA,
                           int buildB, bool debuggerPresent)
    : debugEnabled_(debuggerPresent) {
    title_ = std::string("Assert failed in: ") + stack.getProgramPath();
    revision_ = std::to_string(buildB) + "." + std::to_string(buildA);

    text_ = assertion.message + "\n";
    text_ += "File: " + assertion.file + "\nLine: " + std::to_string(assertion.line) + "\n\n";
    text_ += "Function:\n" + assertion.function + "\n\n";
    text_ += "Revision:\n" + revision_ + "\n\n";
    text_ += "*** Additional Info ***\n\n";
    text_ += title_;
    text_ += "\n\nCall stack:\n";
    int number = 1;
    for (auto frame = stack.framesBegin(); frame != stack.framesEnd(); ++frame, ++number) {
        text_ += std::to_string(number) + "> " + frame->symbol;
        if (!frame->file.empty())
            text_ += " (" + frame->file + ", " + std::to_string(frame->line) + ")";
        text_ += "\n";
    }
}

void AssertDialog::press(Choice button) {
    if (!isOpen() || button == open || (button == debug && !debugEnabled_))
        return;
    choice_ = button;
}

} // namespace qx::assert
