#pragma once
// Shows one assertion at a time and keeps the assertions the developer chose
// to ignore for the rest of the run.
#include <string>
#include <vector>

#include "assert/AssertDialog.h"

namespace qx::assert {

class DialogDisplay;
class ExceptionHandler;

class AssertHandler {
public:
    explicit AssertHandler(const ExceptionHandler& owner) : owner_(&owner) {}
    virtual ~AssertHandler() = default;
    AssertHandler(const AssertHandler&) = delete;
    AssertHandler& operator=(const AssertHandler&) = delete;

    // Shows the assertion with the stack the owner captured and returns the
    // choice (AssertDialog::Choice), or -1 after writing the report to
    // standard error when no dialog could be shown.
    int show(const Assertion& assertion, int buildA, int buildB, DialogDisplay& display,
             void* parentWindow);

    bool isIgnored(const std::string& file, int line) const;

private:
    struct IgnoreEntry {
        std::string file;
        int line;
    };

    std::vector<IgnoreEntry> ignoreList_;
    Assertion assertion_;
    bool debuggerPresent_ = false;
    const ExceptionHandler* owner_;
};

// Whether a debugger is tracing this process.
bool isDebuggerPresent();

} // namespace qx::assert
