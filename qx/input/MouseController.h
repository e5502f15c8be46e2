#pragma once
// The mouse: per-frame pointer, three buttons and the wheel, taken from the
// main window's mouse messages; the cursor shown over the window.
#include <array>

#include "qx/code/Types.h"
#include "qx/input/Button.h"
#include "qx/input/Pointer.h"

namespace platform::host {
struct Window;
struct Cursor;
} // namespace platform::host

namespace qx::input {

struct MouseState {
    Pointer pointer;  // game coordinates; inside = within the client area
    Button left, middle, right;
    s32 wheel = 0;    // wheel steps since the previous update, away from the user positive
};

class MouseController {
public:
    static constexpr s32 MAX_MICE = 4;

    // multiMouse asks for several mice; this platform reports one pointer
    // for all of them, so there is always one mouse.
    static bool install(platform::host::Window* window, bool multiMouse);
    static void uninstall();
    static void update();
    static bool isConnected(s32 index);
    static bool isInstalled();
    static MouseState& getState(s32 index);
    static void setCursorVisible(bool visible);
    // The cursor the window shows (null: none), applied at once while the
    // cursor is visible and on later cursor requests.
    static void setCursor(platform::host::Cursor* cursor);
    static platform::host::Cursor* getArrowCursor();
    static void updateClientRect(platform::host::Window* window);

    // The window procedure (exposed for tests).
    static s64 windowProc(platform::host::Window* window, u32 message, u64 wParam, s64 lParam);
};

} // namespace qx::input
