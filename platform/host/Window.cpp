/*
 * Keeps each window as a heap record holding a liveness flag, the head of its message-handler
 * chain, an optional SDL window and a headless client rectangle, and most calls check the handle
 * and its liveness before touching it. Messages go to whichever handler is at the head, and each
 * handler reaches the older ones by calling the handler it replaced, so the last one installed
 * runs first. Size and position come from SDL when a system window is attached and from the stored
 * rectangle otherwise. Cursor state is process-wide: two system cursors made on first use and the
 * one last set.
 */
#include "platform/host/Window.h"

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/host/WindowInternal.h"

namespace platform::host {

// alive turns false in destroyWindow, and the calls that check it fail from then on while the
// record itself stays readable.
struct Window {
    bool alive = true;
    // Never null while alive: creation falls back to defaultHandler and setMessageHandler refuses
    // null; destroyWindow clears it.
    MessageHandler head = nullptr;
    SDL_Window* sdl = nullptr;
    // Headless client area in screen coordinates.
    s32 x = 0, y = 0, width = 0, height = 0;
};

struct Cursor {
    SDL_Cursor* sdl = nullptr;
};

namespace {

// Base of every chain made without a handler: answers 0 to any message.
s64 defaultHandler(Window*, u32, u64, s64) { return 0; }

// Returned by getCursorPos whenever SDL video is not initialised; only setHeadlessCursorPos
// changes it.
Point headlessCursor;
// Destroyed windows stay allocated, so a handle kept past its window's end
// fails calls instead of touching freed memory.
std::vector<std::unique_ptr<Window>>& graveyard() {
    static std::vector<std::unique_ptr<Window>> windows;
    return windows;
}
Cursor arrowCursor;
Cursor dragCursor;
// Starts at the arrow and becomes null after setCursor(nullptr).
Cursor* currentCursor = &arrowCursor;

} // namespace

Window* createHeadlessWindow(s32 width, s32 height, s32 x, s32 y) {
    return createWindowWithHandler(&defaultHandler, width, height, x, y);
}

// Attaches no SDL window (that takes attachSdlWindow), so until then every geometry query reads
// the x, y, width and height given here.
Window* createWindowWithHandler(MessageHandler base, s32 width, s32 height, s32 x, s32 y) {
    Window* w = new Window();
    w->head = base ? base : &defaultHandler;
    w->width = width;
    w->height = height;
    w->x = x;
    w->y = y;
    return w;
}

// A null or already destroyed handle is ignored, so destroying twice is harmless; the graveyard
// takes ownership, so the handle must not be deleted anywhere else.
void destroyWindow(Window* window) {
    if (!window || !window->alive) return;
    window->alive = false;
    // Only the link is dropped: this call does not destroy the SDL window.
    window->sdl = nullptr;
    window->head = nullptr;
    graveyard().emplace_back(window);
}

void attachSdlWindow(Window* window, SDL_Window* sdl) {
    if (window) window->sdl = sdl;
}

SDL_Window* getSdlWindow(Window* window) { return window ? window->sdl : nullptr; }

MessageHandler getMessageHandler(Window* window) { return window && window->alive ? window->head : nullptr; }

// The returned handler is what the new one must forward to; a null return means nothing was
// installed.
MessageHandler setMessageHandler(Window* window, MessageHandler handler) {
    if (!window || !window->alive || !handler) return nullptr;
    MessageHandler previous = window->head;
    window->head = handler;
    return previous;
}

// A null handler gives 0, so forwarding from the base of a chain needs no check.
s64 callMessageHandler(MessageHandler handler, Window* window, u32 message, u64 wParam, s64 lParam) {
    return handler ? handler(window, message, wParam, lParam) : 0;
}

s64 sendMessage(Window* window, u32 message, u64 wParam, s64 lParam) {
    if (!window || !window->alive) return 0;
    return callMessageHandler(window->head, window, message, wParam, lParam);
}

bool getClientRect(Window* window, Rect& rect) {
    if (!window || !window->alive) return false;
    // The reset keeps left and top at 0: an 800 x 600 window gives {0, 0, 800, 600}.
    rect = Rect{};
    if (window->sdl) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window->sdl, &w, &h);
        rect.right = w;
        rect.bottom = h;
    } else {
        rect.right = window->width;
        rect.bottom = window->height;
    }
    return true;
}

// Adds the window's screen origin: a headless window at (100, 50) turns client (10, 20) into (110,
// 70).
bool clientToScreen(Window* window, Point& point) {
    if (!window || !window->alive) return false;
    if (window->sdl) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window->sdl, &x, &y);
        point.x += x;
        point.y += y;
    } else {
        point.x += window->x;
        point.y += window->y;
    }
    return true;
}

// Values are stored even when an SDL window is attached, but geometry queries ignore them then.
void setHeadlessClientArea(Window* window, s32 x, s32 y, s32 width, s32 height) {
    if (!window) return;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
}

// Succeeds in both modes; with video up the position is SDL's desktop-wide mouse position.
bool getCursorPos(Point& point) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        point = {x, y};
        return true;
    }
    point = headlessCursor;
    return true;
}

void setHeadlessCursorPos(Point point) { headlessCursor = point; }

Cursor* loadArrowCursor() {
    // Made only once video is up; before that the returned cursor has no SDL cursor and setCursor
    // can only show or hide.
    if (!arrowCursor.sdl && SDL_WasInit(SDL_INIT_VIDEO))
        arrowCursor.sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return &arrowCursor;
}

Cursor* loadDragCursor() {
    if (!dragCursor.sdl && SDL_WasInit(SDL_INIT_VIDEO))
        dragCursor.sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return &dragCursor;
}

void setCursor(Cursor* cursor) {
    // Recorded before the video check, so getCursor reports the choice in headless runs too.
    currentCursor = cursor;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (cursor) {
        // A cursor without an SDL cursor leaves the current SDL cursor in place and only makes it
        // visible.
        if (cursor->sdl) SDL_SetCursor(cursor->sdl);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }
}

Cursor* getCursor() { return currentCursor; }

} // namespace platform::host
