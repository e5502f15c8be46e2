#pragma once
// Window messages, numbered as the classic Windows messages so that code
// written against them (and key codes stored in saves) keeps its meaning.
#include "qx/code/Types.h"

namespace platform::host {

enum Message : u32 {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SHOWWINDOW = 0x0018,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_MOUSELEAVE = 0x02A3,
};

// WM_SIZE's wParam: what became of the window.
constexpr u64 SIZE_RESTORED = 0;
constexpr u64 SIZE_MINIMIZED = 1;
constexpr u64 SIZE_MAXIMIZED = 2;
// WM_ACTIVATE's low word.
constexpr u32 WA_INACTIVE = 0;
constexpr u32 WA_ACTIVE = 1;
// WM_SETCURSOR's hit-test code (low word of lParam) for the client area.
constexpr u32 HTCLIENT = 1;
// Mouse-message key flags in wParam.
constexpr u64 MK_LBUTTON = 0x0001;
constexpr u64 MK_RBUTTON = 0x0002;
constexpr u64 MK_SHIFT = 0x0004;
constexpr u64 MK_CONTROL = 0x0008;
constexpr u64 MK_MBUTTON = 0x0010;
// One wheel notch.
constexpr s32 WHEEL_DELTA = 120;

inline constexpr u32 loWord(u64 v) { return u32(v & 0xFFFF); }
inline constexpr u32 hiWord(u64 v) { return u32((v >> 16) & 0xFFFF); }
// Two signed 16-bit coordinates packed as a mouse message's lParam.
inline constexpr s64 makePointParam(s32 x, s32 y) {
    return s64((u32(u16(s16(x))) | (u32(u16(s16(y))) << 16)));
}
inline constexpr s32 pointParamX(s64 lParam) { return s16(u16(lParam & 0xFFFF)); }
inline constexpr s32 pointParamY(s64 lParam) { return s16(u16((lParam >> 16) & 0xFFFF)); }

} // namespace platform::host
