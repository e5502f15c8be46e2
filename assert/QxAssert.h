/*
 * The assert dialog library: a host program hands it a failed assertion and
 * gets back the developer's choice from a dialog that shows the message, the
 * source place, the build revision and the call stack.
 *
 * The library only reports the choice; the caller acts on it (breaks into the
 * debugger, goes on or ends the program).
 */
#ifndef QX_ASSERT_QXASSERT_H
#define QX_ASSERT_QXASSERT_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#define QX_ASSERT_API __attribute__((visibility("default")))

/* Choices HandleAssert returns. */
enum {
    QX_ASSERT_NO_DIALOG = -1, /* no dialog could be shown; the report went to standard error */
    QX_ASSERT_DEBUG = 1,      /* only offered while a debugger is attached */
    QX_ASSERT_CONTINUE = 2,   /* also for an ignored assertion and a closed dialog */
    QX_ASSERT_EXIT = 3
};

/* Shows the assertion and returns the choice. Any argument may be null. */
QX_ASSERT_API int HandleAssert(const char* file, int line, const char* function, const char* message);

/* Whether (file, line) was set to be ignored earlier in this run. */
QX_ASSERT_API bool IsAssertInIgnoreList(const char* file, int line);

/* The build numbers; the dialog shows the revision as "b.a". */
QX_ASSERT_API void SetBuildInfo(int a, int b);

/* The SDL_Window* that owns later dialogs (null for none); it must come from
 * the shared SDL2 library (libSDL2-2.0.so.0) that the program loads. */
QX_ASSERT_API void SetParentWindow(void* window);

#ifdef __cplusplus
}
#endif

#endif
