/*
 * Runs one assertion through a dialog and remembers the file-and-line pairs the developer chose to
 * ignore. show records the assertion and checks for a tracer. It then builds the dialog from the
 * stack the owner must already have captured, and writes a report to standard error when nothing
 * could be shown.
 */
#include "assert/AssertHandler.h"

#include <cstdio>
#include <fstream>

#include "assert/DialogDisplay.h"
#include "assert/ExceptionHandler.h"

namespace qx::assert {

bool isDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads the status file word by word. A missing file or a missing TracerPid key both give
    // false.
    while (status >> key) {
        if (key == "TracerPid:") {
            long pid = 0;
            status >> pid;
            return pid != 0;
        }
        // Skips the rest of the line, so a value is never mistaken for a key.
        status.ignore(1 << 16, '\n');
    }
    return false;
}

int AssertHandler::show(const Assertion& assertion, int buildA, int buildB, DialogDisplay& display,
                        void* parentWindow) {
    assertion_ = assertion;
    debuggerPresent_ = isDebuggerPresent();

    // The frames are copied out of the owner, so they do not change while the dialog runs.
    AssertDialog dialog(assertion_, owner_->getProgramPath(), {owner_->framesBegin(), owner_->framesEnd()}, buildA,
                        buildB, debuggerPresent_);
    int result = -1;
    if (display.run(dialog, parentWindow)) {
        // The check box counts whichever button closed the dialog.
        if (dialog.ignoreChecked() && !isIgnored(assertion_.file, assertion_.line))
            ignoreList_.push_back({assertion_.file, assertion_.line});
        // The enum converts to its int value: quit gives 3.
        result = dialog.choice();
    } else {
        writeReport(dialog, stderr);
    }
    return result;
}

// A linear search that compares the line first, since that is the cheaper test.
bool AssertHandler::isIgnored(const std::string& file, int line) const {
    for (const IgnoreEntry& entry : ignoreList_)
        if (entry.line == line && entry.file == file)
            return true;
    return false;
}

} // namespace qx::assert
