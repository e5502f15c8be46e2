#pragma once
// The main window as the engine sees it: a handle, a chain of message
// handlers in place of window-procedure subclassing, its client area and the
// cursor. The frame host makes the one window; tests make headless ones.
#include "qx/code/Types.h"

struct SDL_Window;

namespace platform::host {

struct Window;
struct Cursor;

// A message handler: (window, message, wParam, lParam) -> result.
using MessageHandler = s64 (*)(Window* window, u32 message, u64 wParam, s64 lParam);

struct Rect {
    s32 left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
    s32 x = 0, y = 0;
};

// A window without a system window: for tests and runs without a display.
// Its client area is width x height with its top-left corner at screen (x, y).
Window* createHeadlessWindow(s32 width, s32 height, s32 x = 0, s32 y = 0);
void destroyWindow(Window* window);

// The handler at the head of the chain (null for a null window).
MessageHandler getMessageHandler(Window* window);
// Installs a new head and returns the one it replaced (null on failure: a
// null window or handler). A handler passes a message on by calling the
// handler it replaced through callMessageHandler.
MessageHandler setMessageHandler(Window* window, MessageHandler handler);
s64 callMessageHandler(MessageHandler handler, Window* window, u32 message, u64 wParam, s64 lParam);
// Delivers a message to the head of the chain at once.
s64 sendMessage(Window* window, u32 message, u64 wParam, s64 lParam);

// Client rectangle in client coordinates (left/top 0); false for a null window.
bool getClientRect(Window* window, Rect& rect);
bool clientToScreen(Window* window, Point& point);
// Moves or resizes a headless window's client area (tests); a system window
// follows its own size.
void setHeadlessClientArea(Window* window, s32 x, s32 y, s32 width, s32 height);
// The cursor position in screen coordinates.
bool getCursorPos(Point& point);
void setHeadlessCursorPos(Point point);

// The system window behind the handle, or null (headless).
SDL_Window* getSdlWindow(Window* window);

// Cursors: the arrow, or none (hidden over the client area).
Cursor* loadArrowCursor();
// The hand shown while the view is dragged.
Cursor* loadDragCursor();
// Shows this cursor (null hides it).
void setCursor(Cursor* cursor);
Cursor* getCursor();

} // namespace platform::host
