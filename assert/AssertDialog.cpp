/*
 * Builds the dialog's texts once, from the assertion, the program path, the two build numbers and
 * the captured frames. It then keeps the developer's frame selection, ignore tick and button
 * choice as plain state. A display drives that state, and the handler reads it after the dialog
 * closes.
 */
#include "assert/AssertDialog.h"

#include <utility>

namespace qx::assert {

// Texts are appended, never formatted: the caller's texts may hold '%'.
AssertDialog::AssertDialog(const Assertion& assertion, const std::string& programPath,
                           std::vector<StackFrame> frames, int buildA, int buildB, bool debuggerPresent)
    : frames_(std::move(frames)), debugEnabled_(debuggerPresent) {
    title_ = "Assert failed in: " + programPath;
    // buildB comes first: buildA 7 and buildB 3 give "3.7".
    info_ = "Revision:\n" + std::to_string(buildB) + "." + std::to_string(buildA) + "\n\n";

    text_ = assertion.message + "\n";
    text_ += "File: " + assertion.file + "\nLine: " + std::to_string(assertion.line) + "\n\n";
    text_ += "Function:\n" + assertion.function + "\n\n";
    text_ += info_;
    text_ += "*** Additional Info ***\n\n";
    text_ += title_;
    text_ += "\n\nCall stack:\n";
    int number = 1;
    for (const StackFrame& frame : frames_) {
        // Frames are numbered from 1, so the first captured frame reads "1> symbol".
        text_ += std::to_string(number++) + "> " + frame.symbol;
        if (!frame.file.empty())
            text_ += " (" + frame.file + ", " + std::to_string(frame.line) + ")";
        text_ += "\n";
    }
    // Starts with the first frame selected. With no frames the selection becomes -1 and frameLine_
    // stays empty.
    selectFrame(0);
}

void AssertDialog::selectFrame(int index) {
    // The sign is tested before the cast, so a negative index never turns into a huge size_t.
    const bool valid = index >= 0 && static_cast<size_t>(index) < frames_.size();
    selectedFrame_ = valid ? index : -1;
    frameLine_.clear();
    if (valid && !frames_[index].file.empty())
        frameLine_ = frames_[index].file + ", " + std::to_string(frames_[index].line);
}

void AssertDialog::press(Choice button) {
    // Once a choice is made, later presses are ignored, so the first one wins. Pressing open would
    // never close the dialog, and debug is refused unless a debugger was present.
    if (!isOpen() || button == open || (button == debug && !debugEnabled_))
        return;
    choice_ = button;
}

} // namespace qx::assert
