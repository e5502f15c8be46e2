#include "assert/DialogDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "assert/AssertDialog.h"
#include "assert/GtkDialog.h"

namespace qx::assert {

namespace {

// Button ids of the message box.
constexpr int continueButton = 1000;
constexpr int exitButton = 1001;
constexpr int ignoreButton = 1003;
constexpr int debugButton = 3;

// Whether the display that name names (X11: DISPLAY) can be opened, through
// libxcb loaded for the question (X11 needs it; null: no library, no display).
bool x11DisplayOpens(const char* name) {
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool opens = false;
    if (connect && hasError && disconnect) {
        void* connection = connect(name, nullptr);
        opens = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(xcb);
    return opens;
}

// The same for a Wayland display (WAYLAND_DISPLAY), through libwayland-client.
bool waylandDisplayOpens(const char* name) {
    void* client = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!client)
        return false;
    using Connect = void* (*)(const char*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(client, "wl_display_connect"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(client, "wl_display_disconnect"));
    void* display = connect && disconnect ? connect(name) : nullptr;
    if (display)
        disconnect(display);
    dlclose(client);
    return display != nullptr;
}

// Whether there is a display to show a dialog on: one named by DISPLAY or
// WAYLAND_DISPLAY that can be opened. Asked of the display itself, not of a
// box: without one, SDL's box runs a program such as zenity, which fails
// and yet counts as shown, and the report would be lost.
bool haveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11 && x11DisplayOpens(x11)) || (wayland && *wayland && waylandDisplayOpens(wayland));
}

} // namespace

DialogDisplay::~DialogDisplay() {
    if (sdl_)
        dlclose(sdl_);
}

bool DialogDisplay::run(AssertDialog& dialog, void* parentWindow) {
    const char* script = std::getenv("QX_ASSERT_SCRIPT");
    if (script && *script) {
        writeReport(dialog, stderr);
        runScript(dialog, script);
        return true;
    }
    if (!haveDisplay())
        return false;
    // The host's SDL window may hide the cursor; show it over the dialog and
    // put it back afterwards.
    int cursor = -1;
    if (loadSdl() && wasInit_ && showCursor_ && wasInit_(SDL_INIT_VIDEO)) {
        cursor = showCursor_(SDL_QUERY);
        showCursor_(SDL_ENABLE);
    }
    const bool shown = runGtk(dialog, parentWindow) || runMessageBox(dialog, parentWindow);
    if (cursor >= 0)
        showCursor_(cursor);
    return shown;
}

bool DialogDisplay::runGtk(AssertDialog& dialog, void* parentWindow) {
    const GtkApi* gtk = GtkDialog::toolkit();
    if (!gtk)
        return false;
    // The owner, an SDL window, by its X11 window id.
    unsigned long owner = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (parentWindow && getWindowWMInfo_ && getWindowWMInfo_(parentWindow, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11)
        owner = info.info.x11.window;
    GtkDialog window(*gtk, dialog, owner);
    window.run();
    return true;
}

bool DialogDisplay::loadSdl() {
    if (sdlTried_)
        return showMessageBox_ != nullptr;
    sdlTried_ = true;
    sdl_ = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!sdl_)
        return false;
    showMessageBox_ = reinterpret_cast<decltype(showMessageBox_)>(dlsym(sdl_, "SDL_ShowMessageBox"));
    wasInit_ = reinterpret_cast<decltype(wasInit_)>(dlsym(sdl_, "SDL_WasInit"));
    showCursor_ = reinterpret_cast<decltype(showCursor_)>(dlsym(sdl_, "SDL_ShowCursor"));
    getWindowWMInfo_ = reinterpret_cast<decltype(getWindowWMInfo_)>(dlsym(sdl_, "SDL_GetWindowWMInfo"));
    return showMessageBox_ != nullptr;
}

// A message box has no check box: its ignore button ticks or clears one and
// shows the box again. It has no room for the frame list either: the report
// holds the stack.
bool DialogDisplay::runMessageBox(AssertDialog& dialog, void* parentWindow) {
    if (!loadSdl())
        return false;
    bool shown = false;
    while (dialog.isOpen()) {
        SDL_MessageBoxButtonData buttons[4];
        int count = 0;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, continueButton, "Continue"};
        buttons[count++] = {0, exitButton, "Exit"};
        buttons[count++] = {0, ignoreButton,
                            dialog.ignoreChecked() ? "[x] Ignore this assert" : "[ ] Ignore this assert"};
        if (dialog.debugEnabled())
            buttons[count++] = {0, debugButton, "Coredump/Debug"};
        const SDL_MessageBoxData data = {
            SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
            static_cast<SDL_Window*>(parentWindow),
            dialog.title().c_str(),
            dialog.text().c_str(),
            count,
            buttons,
            nullptr,
        };
        int pressed = -1;
        if (showMessageBox_(&data, &pressed) < 0) {
            if (shown)
                dialog.close();
            break;
        }
        shown = true;
        switch (pressed) {
        case continueButton: dialog.press(AssertDialog::proceed); break;
        case exitButton: dialog.press(AssertDialog::quit); break;
        case debugButton: dialog.press(AssertDialog::debug); break;
        case ignoreButton: dialog.toggleIgnore(); break;
        default: dialog.close(); break;
        }
    }
    return shown;
}

void runScript(AssertDialog& dialog, const char* script) {
    const std::string actions = script;
    size_t at = 0;
    while (dialog.isOpen() && at < actions.size()) {
        const size_t end = std::min(actions.find_first_of(" \t\n,", at), actions.size());
        const std::string action = actions.substr(at, end - at);
        at = end + 1;
        if (action == "ignore")
            dialog.toggleIgnore();
        else if (action == "continue")
            dialog.press(AssertDialog::proceed);
        else if (action == "exit")
            dialog.press(AssertDialog::quit);
        else if (action == "debug")
            dialog.press(AssertDialog::debug);
        else if (action == "close")
            dialog.close();
    }
    dialog.close();
}

void writeReport(const AssertDialog& dialog, std::FILE* out) {
    const std::string report = dialog.title() + "\n\n" + dialog.text() + "\n";
    std::fwrite(report.data(), 1, report.size(), out);
    std::fflush(out);
}

} // namespace qx::assert
