// The library's one global object and its four exports. One lock serialises
// every export, so threads asserting at once see their dialogs in turn.
#include <mutex>

#include "assert/AssertHandler.h"
#include "assert/DialogDisplay.h"
#include "assert/ExceptionHandler.h"
#include "assert/QxAssert.h"

namespace qx::assert {

// assertHandler is declared after exceptionHandler, so the reference it takes is to an already
// constructed object.
class AssertLibrary {
public:
    ExceptionHandler exceptionHandler;
    AssertHandler assertHandler{exceptionHandler};
    DialogDisplay display;
    int buildA = 0;
    int buildB = 0;
    void* parentWindow = nullptr;
};

} // namespace qx::assert

namespace {

using qx::assert::AssertLibrary;

std::mutex libraryLock;
// Null before attach and after detach; every export checks it under the lock.
AssertLibrary* library = nullptr;

// Runs when the shared object loads. The null test keeps a second run from making a second object.
__attribute__((constructor)) void attachLibrary() {
    std::lock_guard lock(libraryLock);
    if (!library)
        library = new AssertLibrary;
}

// Runs at unload. Exports called later find null and either do nothing or return
// QX_ASSERT_NO_DIALOG.
__attribute__((destructor)) void detachLibrary() {
    std::lock_guard lock(libraryLock);
    delete library;
    library = nullptr;
}

// Turns a null C string into an empty one, so an Assertion never holds a null.
std::string text(const char* s) { return s ? s : ""; }

} // namespace

extern "C" {

int HandleAssert(const char* file, int line, const char* function, const char* message) {
    std::lock_guard lock(libraryLock);
    if (!library)
        return QX_ASSERT_NO_DIALOG;
    const qx::assert::Assertion assertion{text(file), line, text(function), text(message)};
    // An ignored assertion returns at once, without capturing a stack or showing anything.
    if (library->assertHandler.isIgnored(assertion.file, line))
        return QX_ASSERT_CONTINUE;
    // Must come before show, which copies the frames out of the exception handler.
    library->exceptionHandler.captureStack();
    return library->assertHandler.show(assertion, library->buildA, library->buildB, library->display,
                                       library->parentWindow);
}

bool IsAssertInIgnoreList(const char* file, int line) {
    std::lock_guard lock(libraryLock);
    return library && library->assertHandler.isIgnored(text(file), line);
}

void SetBuildInfo(int a, int b) {
    std::lock_guard lock(libraryLock);
    if (library) {
        library->buildA = a;
        library->buildB = b;
    }
}

void SetParentWindow(void* window) {
    std::lock_guard lock(libraryLock);
    if (library)
        library->parentWindow = window;
}

} // extern "C"
