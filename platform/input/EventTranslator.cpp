/*
 * Converts one SDL event at a time into zero or more window messages appended to the caller's
 * vector, so code written against the classic message handlers can run on SDL input. Key events go
 * through the virtual-key table, and text events through a UTF-8 decoder that emits UTF-16 units.
 * Mouse events pack button and modifier flags into wParam and the position into lParam; window
 * events become activation, move, size, show and close messages, some as pairs in a fixed order.
 */
#include "platform/input/EventTranslator.h"

#include <SDL.h>

#include <cmath>

#include "platform/host/Messages.h"
#include "platform/input/VirtualKeys.h"

namespace platform::input {

using namespace platform::host;

namespace {

// Button bits come from the mask passed in, but Shift and Ctrl come from SDL's current keyboard
// state, not from the event.
u64 mouseKeyFlags(u32 buttons) {
    u64 flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

void translateKey(const SDL_KeyboardEvent& key, bool textInput, std::vector<WindowMessage>& out) {
    const u8 vk = virtualKeyFromEvent(key.keysym.scancode, key.keysym.sym);
    // Keys without a table entry produce no message at all, not even a character.
    if (vk == VK_NONE) return;
    const bool down = key.type == SDL_KEYDOWN;
    // Counting VK_MENU itself makes a lone Alt press a system key even though its own modifier bit
    // may not be set yet.
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    // Alt combinations (without Ctrl, which would be AltGr) and F10 are
    // system keys.
    const bool system = (alt && !ctrl) || vk == VK_F10;
    u32 message;
    if (down) message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else message = system ? WM_SYSKEYUP : WM_KEYUP;
    // lParam: repeat count 1, context (Alt) bit 29, previous state bit 30,
    // transition bit 31.
    u64 lParam = 1;
    // The context bit needs a system key, so an AltGr (Ctrl+Alt) key gets none.
    if (alt && system) lParam |= u64(1) << 29;
    // Worked values: a first press gives 0x00000001, an auto-repeat 0x40000001 and a release
    // 0xC0000001.
    if (!down || key.repeat) lParam |= u64(1) << 30;
    if (!down) lParam |= u64(1) << 31;
    out.push_back({message, vk, s64(lParam)});

    // Only these four keys produce a WM_CHAR here; printable characters come from SDL_TEXTINPUT,
    // so the two paths do not both emit the same character. System keys never produce characters.
    if (down && textInput && !system) {
        switch (vk) {
        case VK_BACK: out.push_back({WM_CHAR, 8, 1}); break;
        case VK_TAB: out.push_back({WM_CHAR, 9, 1}); break;
        case VK_RETURN: out.push_back({WM_CHAR, 13, 1}); break;
        case VK_ESCAPE: out.push_back({WM_CHAR, 27, 1}); break;
        default: break;
        }
    }
}

// Buttons other than left, right and middle are dropped.
void translateButton(const SDL_MouseButtonEvent& b, std::vector<WindowMessage>& out) {
    u32 base;
    switch (b.button) {
    case SDL_BUTTON_LEFT: base = WM_LBUTTONDOWN; break;
    case SDL_BUTTON_RIGHT: base = WM_RBUTTONDOWN; break;
    case SDL_BUTTON_MIDDLE: base = WM_MBUTTONDOWN; break;
    default: return;
    }
    u32 message;
    // Relies on each button's messages being DOWN, UP = DOWN + 1 and DBLCLK = DOWN + 2; click
    // counts 2, 4, 6 give double clicks, 3 gives a plain down.
    if (b.type == SDL_MOUSEBUTTONUP) message = base + 1;
    else message = (b.clicks >= 2 && b.clicks % 2 == 0) ? base + 2 : base;
    // Flags are read from the mouse state at translation time, the position from the event.
    out.push_back({message, mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)), makePointParam(b.x, b.y)});
}

} // namespace

void appendCharMessages(const char* utf8, std::vector<WindowMessage>& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        u32 c = *p;
        int extra = 0;
        // The lead byte sets how many continuation bytes follow; a stray continuation byte or a
        // byte from 0xF8 up gives one U+FFFD and skips just that byte.
        if (c < 0x80) extra = 0;
        else if ((c & 0xE0) == 0xC0) { c &= 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { c &= 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { c &= 0x07; extra = 3; }
        else { out.push_back({WM_CHAR, 0xFFFD, 1}); ++p; continue; }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // A missing continuation byte is not consumed, so it is decoded again as a lead byte;
            // the terminating NUL also stops here.
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        // Values past U+10FFFF and surrogate values become U+FFFD.
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        // Split into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D then 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back({WM_CHAR, 0xD800 + (c >> 10), 1});
            out.push_back({WM_CHAR, 0xDC00 + (c & 0x3FF), 1});
        } else {
            out.push_back({WM_CHAR, c, 1});
        }
    }
}

void translateEvent(const SDL_Event& event, bool textInput, std::vector<WindowMessage>& out) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: translateKey(event.key, textInput, out); break;
    case SDL_TEXTINPUT:
        if (textInput) appendCharMessages(event.text.text, out);
        break;
    case SDL_MOUSEMOTION:
        // Each motion is preceded by a cursor query whose lParam holds HTCLIENT in the low word
        // and the mouse message in the high word, so the handler can set the cursor before the
        // move.
        out.push_back({WM_SETCURSOR, 0, s64(HTCLIENT | (u32(WM_MOUSEMOVE) << 16))});
        out.push_back({WM_MOUSEMOVE, mouseKeyFlags(event.motion.state),
                       makePointParam(event.motion.x, event.motion.y)});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: translateButton(event.button, out); break;
    case SDL_MOUSEWHEEL: {
        // preciseY keeps fractional steps from smooth wheels, and the flip turns natural scrolling
        // back into the usual direction; a step that rounds to a zero delta sends nothing.
        f32 steps = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        const s32 delta = s32(std::lround(steps * f32(WHEEL_DELTA)));
        if (delta == 0) break;
        int x = 0, y = 0;
        // Unlike the other mouse messages, the wheel position is in screen coordinates from SDL's
        // desktop-wide state.
        SDL_GetGlobalMouseState(&x, &y);
        // The signed delta sits in the high word as its 16-bit two's complement, beside the button
        // and modifier flags.
        const u64 wParam = (u64(u16(s16(delta))) << 16) | mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr));
        out.push_back({WM_MOUSEWHEEL, wParam, makePointParam(x, y)});
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        // Gaining focus activates the app before the window; losing it deactivates in the reverse
        // order.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out.push_back({WM_ACTIVATEAPP, 1, 0});
            out.push_back({WM_ACTIVATE, WA_ACTIVE, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.push_back({WM_ACTIVATE, WA_INACTIVE, 0});
            out.push_back({WM_ACTIVATEAPP, 0, 0});
            break;
        case SDL_WINDOWEVENT_MOVED:
            out.push_back({WM_MOVE, 0, makePointParam(event.window.data1, event.window.data2)});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.push_back({WM_SIZE, SIZE_RESTORED, makePointParam(event.window.data1, event.window.data2)});
            break;
        case SDL_WINDOWEVENT_MINIMIZED: out.push_back({WM_SIZE, SIZE_MINIMIZED, 0}); break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            // These events carry no size: the window's own, when it is known.
            int w = 0, h = 0;
            // An unknown window id leaves the size at 0 x 0.
            if (SDL_Window* window = SDL_GetWindowFromID(event.window.windowID)) SDL_GetWindowSize(window, &w, &h);
            out.push_back({WM_SIZE, event.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                           makePointParam(w, h)});
            break;
        }
        case SDL_WINDOWEVENT_HIDDEN: out.push_back({WM_SHOWWINDOW, 0, 0}); break;
        case SDL_WINDOWEVENT_SHOWN: out.push_back({WM_SHOWWINDOW, 1, 0}); break;
        case SDL_WINDOWEVENT_LEAVE: out.push_back({WM_MOUSELEAVE, 0, 0}); break;
        case SDL_WINDOWEVENT_CLOSE: out.push_back({WM_CLOSE, 0, 0}); break;
        default: break;
        }
        break;
    // Quitting the application looks to the handler exactly like closing the window.
    case SDL_QUIT: out.push_back({WM_CLOSE, 0, 0}); break;
    default: break;
    }
}

} // namespace platform::input
