#pragma once
// Shows the assert dialog: a GTK 3 window, or where GTK or its display is
// missing an SDL message box (each loaded when first needed, so hosts without
// them can use the library), or, for unattended runs, the actions named by
// QX_ASSERT_SCRIPT.
#include <cstdio>

struct SDL_SysWMinfo;

namespace qx::assert {

class AssertDialog;

class DialogDisplay {
public:
    DialogDisplay() = default;
    ~DialogDisplay();
    DialogDisplay(const DialogDisplay&) = delete;
    DialogDisplay& operator=(const DialogDisplay&) = delete;

    // Lets the developer answer until the dialog closes; false when no dialog
    // could be shown (no display that opens, neither GTK nor SDL).
    bool run(AssertDialog& dialog, void* parentWindow);

private:
    bool loadSdl();
    bool runGtk(AssertDialog& dialog, void* parentWindow);
    bool runMessageBox(AssertDialog& dialog, void* parentWindow);

    void* sdl_ = nullptr;
    bool sdlTried_ = false;
    int (*showMessageBox_)(const void*, int*) = nullptr;
    unsigned (*wasInit_)(unsigned) = nullptr;
    int (*showCursor_)(int) = nullptr;
    int (*getWindowWMInfo_)(void*, SDL_SysWMinfo*) = nullptr;
};

// Applies a scripted list of actions, separated by blanks or commas:
// "ignore" ticks or clears the check box, "continue", "exit", "debug" press
// their buttons, "close" closes the dialog. A dialog still open at the end is
// dismissed (continue).
void runScript(AssertDialog& dialog, const char* script);

// The dialog's title and text, for when it cannot be shown.
void writeReport(const AssertDialog& dialog, std::FILE* out);

} // namespace qx::assert
