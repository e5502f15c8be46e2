/*
 * Turns the main window's mouse messages into per-frame MouseState values and sets the cursor
 * shown over the client area. windowProc writes into a pending copy: it moves the pointer into
 * game coordinates through moveTo and records button levels with PendingButton. update, called
 * once a frame, copies the pending pointer and wheel into states and steps the Buttons. install
 * puts windowProc in front of the window's previous handler, which still receives every message
 * afterwards. windowProc writes only pending slot 0.
 */
#include "qx/input/MouseController.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Device.h"
#include "platform/host/Messages.h"
#include "platform/host/Window.h"
#include "qx/input/MouseMapping.h"

namespace qx::input {

using namespace platform::host;

namespace {

Window* mouseWindow = nullptr;
MessageHandler mouseReplaced = nullptr;
// What install was asked for; with it set, messages reach the pending slot only while mouseCount
// is 1.
bool multiMouseMode = false;
s32 mouseCount = 0;
// Refreshed by updateClientRect on install, on moves and on resizes; moveTo maps through it.
Rect clientRect;        // client coordinates
Rect clientScreenRect;  // the same in screen coordinates
Cursor* arrowCursor = nullptr;
Cursor* cursor = nullptr;
bool cursorVisible = true;

// A button as the messages leave it, and whether it went down since the
// last update: a click released before the next frame still counts.
struct PendingButton {
    bool down = false;
    bool wentDown = false;
    void set(bool nowDown) {
        // As with the keyboard, a press and release between two updates still counts once as
        // pressed.
        if (nowDown && !down) wentDown = true;
        down = nowDown;
    }
    void apply(Button& button) {
        button.update(down, wentDown);
        wentDown = false;
    }
};

struct PendingState {
    Pointer pointer;
    PendingButton left, middle, right;
    s32 wheel = 0;
};

// states is what callers read; pending is what windowProc writes between updates.
std::array<MouseState, MouseController::MAX_MICE> states{};
std::array<PendingState, MouseController::MAX_MICE> pending{};

// Button, move and leave messages are taken only when this holds; the wheel is taken regardless.
bool singleMouse() { return mouseCount == 1 || !multiMouseMode; }

void moveTo(PendingState& mouse, s64 lParam) {
    s32 x = pointParamX(lParam);
    s32 y = pointParamY(lParam);
    const MouseMapping mapping = currentMouseMapping();
    // The window may have another shape than the picture (a window manager
    // sized it, or full screen on a display of another shape): the picture
    // is shown fitted into the client area with bars, so the pointer maps
    // back through the same rectangle, and on a bar it is off the picture.
    const s32 clientWidth = clientRect.right - clientRect.left, clientHeight = clientRect.bottom - clientRect.top;
    // Negative back-buffer sizes are treated as 0 before the fit.
    const platform::gfx::PictureFit fit =
        platform::gfx::fitPicture(u32(std::max(mapping.backBufferWidth, 0)),
                                  u32(std::max(mapping.backBufferHeight, 0)), clientWidth, clientHeight);
    // toPicture is given the client-relative position and decides inside; x and y then go through
    // the mapping below.
    mouse.pointer.inside = fit.toPicture(x - clientRect.left, y - clientRect.top, x, y);
    if (mapping.smallScreen) {
        // Only the lower of the two stacked screens takes the pointer; past
        // the window's edges it is outside all the same.
        if (y < 416) {
            mouse.pointer.inside = false;
        } else {
            // Example: the window point (300, 500) gives (150, 42).
            x = x / 2;
            y = (y - 416) / 2;
        }
    } else {
        // The cast truncates toward zero: x = 641 with scaleX 0.5 gives 320.
        x = s32(f32(x) * mapping.scaleX);
        y = s32(f32(y) * mapping.scaleY);
    }
    mouse.pointer.x = x;
    mouse.pointer.y = y;
}

void applyCursor() { platform::host::setCursor(cursorVisible ? cursor : nullptr); }

} // namespace

bool MouseController::install(Window* window, bool multiMouse) {
    if (mouseWindow || !window) return false;
    // Loaded on each install; a cursor set before install is kept, and otherwise the arrow is
    // used.
    arrowCursor = loadArrowCursor();
    if (!cursor) cursor = arrowCursor;
    multiMouseMode = multiMouse;
    updateClientRect(window);
    mouseCount = 1;
    // On either failure mouseWindow stays null, so the controller stays uninstalled and a later
    // install may try again.
    if (!getMessageHandler(window)) return false;
    MessageHandler previous = setMessageHandler(window, &MouseController::windowProc);
    if (!previous) return false;
    mouseReplaced = previous;
    mouseWindow = window;
    // Button and wheel state from any earlier install is cleared only once the handler is in
    // place.
    states.fill(MouseState{});
    pending.fill(PendingState{});
    return true;
}

void MouseController::uninstall() {
    if (mouseWindow && mouseReplaced) setMessageHandler(mouseWindow, mouseReplaced);
    mouseWindow = nullptr;
    mouseReplaced = nullptr;
}

void MouseController::update() {
    if (!mouseWindow) return;
    for (s32 i = 0; i < MAX_MICE; ++i) {
        MouseState& s = states[i];
        PendingState& p = pending[i];
        // The pointer is copied as last seen, so it holds still between move messages.
        s.pointer = p.pointer;
        p.left.apply(s.left);
        p.middle.apply(s.middle);
        p.right.apply(s.right);
        s.wheel = p.wheel;
        // The wheel counts per frame, so it is zeroed once handed on.
        p.wheel = 0;
    }
}

bool MouseController::isConnected(s32 index) { return mouseWindow && index >= 0 && index < mouseCount; }

bool MouseController::isInstalled() { return mouseWindow != nullptr; }

// Out-of-range indexes are clamped: -5 reads mouse 0 and 9 reads mouse 3, since MAX_MICE is 4.
MouseState& MouseController::getState(s32 index) { return states[std::clamp(index, 0, MAX_MICE - 1)]; }

void MouseController::setCursorVisible(bool visible) {
    // A repeat call with the same value does nothing.
    if (visible == cursorVisible) return;
    cursorVisible = visible;
    applyCursor();
}

void MouseController::setCursor(Cursor* newCursor) {
    cursor = newCursor;
    if (cursorVisible) platform::host::setCursor(cursor);
}

Cursor* MouseController::getArrowCursor() {
    if (!arrowCursor) arrowCursor = loadArrowCursor();
    return arrowCursor;
}

void MouseController::updateClientRect(Window* window) {
    Rect r;
    // If the client rectangle cannot be read, both rectangles keep their last values.
    if (!getClientRect(window, r)) return;
    clientRect = r;
    Point topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
    clientToScreen(window, topLeft);
    clientToScreen(window, bottomRight);
    clientScreenRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

s64 MouseController::windowProc(Window* window, u32 message, u64 wParam, s64 lParam) {
    switch (message) {
    case WM_MOVE:
    case WM_SIZE: updateClientRect(window); break;
    case WM_SETCURSOR:
        // Returning 1 keeps the previous handler from setting its own cursor in the client area;
        // over the borders and caption the message passes on.
        if (loWord(u64(lParam)) == HTCLIENT) {
            applyCursor();
            return 1;
        }
        break;
    case WM_MOUSELEAVE:
        // The cursor left the client area without a last move message.
        if (singleMouse()) pending[0].pointer.inside = false;
        break;
    case WM_MOUSEMOVE:
        if (singleMouse()) {
            moveTo(pending[0], lParam);
            pending[0].left.set((wParam & MK_LBUTTON) != 0);
            pending[0].middle.set((wParam & MK_MBUTTON) != 0);
            pending[0].right.set((wParam & MK_RBUTTON) != 0);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Double-clicks count as ordinary presses, and the pointer moves to the click first.
        if (singleMouse()) { moveTo(pending[0], lParam); pending[0].left.set(true); }
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        if (singleMouse()) { moveTo(pending[0], lParam); pending[0].middle.set(true); }
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if (singleMouse()) { moveTo(pending[0], lParam); pending[0].right.set(true); }
        break;
    case WM_LBUTTONUP:
        if (singleMouse()) pending[0].left.set(false);
        break;
    case WM_MBUTTONUP:
        if (singleMouse()) pending[0].middle.set(false);
        break;
    case WM_RBUTTONUP:
        if (singleMouse()) pending[0].right.set(false);
        break;
    case WM_MOUSEWHEEL: {
        // hiWord carries a signed delta. A delta of 2 × WHEEL_DELTA gives 2, and one smaller than
        // WHEEL_DELTA gives 0. A later wheel message in the same frame replaces the value rather
        // than adding to it.
        const s32 delta = s16(u16(hiWord(wParam)));
        if (delta != 0) pending[0].wheel = delta / WHEEL_DELTA;
        break;
    }
    default: break;
    }
    // Every message except a handled cursor request still reaches the previous handler.
    return callMessageHandler(mouseReplaced, window, message, wParam, lParam);
}

} // namespace qx::input
