/*
 * Runs the game's frame inside a Windows-style message and device framework built on SDL and the
 * gfx device. One HostState holds the callbacks, window, device, timing and script. mainLoop
 * dispatches one posted message or SDL event at a time through the main window's handler chain,
 * and runs a frame only when none waits. init comes first, then createWindow, then createDevice;
 * shutdown undoes them in reverse and resets the state so init can run again. A scripted run
 * replaces real input with SDL events pushed frame by frame, steps time by 1/60 s, and takes
 * screenshots before presenting.
 */
#include "platform/host/Host.h"

#include <SDL.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/crash/FaultHold.h"
#include "platform/host/DisplayLoss.h"
#include "platform/host/FrameStats.h"
#include "platform/host/InputScript.h"
#include "platform/host/Messages.h"
#include "platform/host/WindowInternal.h"
#include "platform/input/EventTranslator.h"
#include "platform/input/Gamepad.h"

namespace platform::host {

namespace {

// A callback and the context handed back to it on each call; a null function leaves the
// framework's own behaviour.
template <typename F> struct Callback {
    F function = nullptr;
    void* context = nullptr;
};

// A message from postMessage or postQuitMessage, held in HostState::queue until dispatchOne takes
// it ahead of any SDL event.
struct QueuedMessage {
    u32 message;
    u64 wParam;
    s64 lParam;
};

// Compared with wParam of the key messages in hostWindowProc.
constexpr u8 VK_RETURN = 13;
constexpr u8 VK_ESCAPE = 27;
constexpr u8 VK_PAUSE = 19;
constexpr u8 VK_F4 = 115;

// One frame at 60 Hz: the pace of the frames that are not drawn while the
// window is minimised or hidden.
constexpr s64 UNSEEN_FRAME_MICROSECONDS = 1000000 / 60;

class DeviceEvents;

// The host's whole state in one object, reached through state(); shutdown clears most of it so a
// later init starts afresh.
struct HostState {
    HostOptions options;
    HostRecord record;

    Callback<IsDeviceAcceptableCallback> acceptable;
    Callback<ModifyDeviceSettingsCallback> modify;
    Callback<DeviceCreatedCallback> created;
    Callback<DeviceResetCallback> reset;
    Callback<DeviceLostCallback> lost;
    Callback<DeviceDestroyedCallback> destroyed;
    Callback<MsgProcCallback> msgProc;
    Callback<FrameMoveCallback> frameMove;
    Callback<FrameRenderCallback> frameRender;

    bool initialised = false;
    bool sdlVideo = false;
    // When set, each frame advances by constantFrameSeconds instead of the measured time (a
    // scripted run overrides both).
    bool constantFrameTime = false;
    f32 constantFrameSeconds = 1.0f / 60.0f;
    bool showCursorFullscreen = true;
    bool clipCursorFullscreen = true;
    bool hotkeyAltEnter = false;
    bool hotkeyEscape = false;
    bool hotkeyPause = false;
    bool shortcutsFullscreen = false;
    bool shortcutsWindowed = true;

    Window* window = nullptr;
    // Set once WM_DESTROY has been sent, so that a repeated WM_CLOSE and later dispatches no
    // longer reach the window.
    bool windowDestroyed = false;
    std::u16string title;
    std::vector<u32> icon;
    u32 iconWidth = 0, iconHeight = 0;
    std::unique_ptr<gfx::Device> device;
    std::unique_ptr<DeviceEvents> events;
    DeviceSettings current;
    DeviceSettings lastWindowed;  // restored when leaving full screen
    bool haveDevice = false;

    std::deque<QueuedMessage> queue;
    bool quitRequested = false;
    s32 quitCode = 0;
    s32 exitCode = 0;
    bool active = true;
    // The window is minimised or hidden: nothing of it can be seen.
    bool minimised = false;
    bool hidden = false;
    // Nesting counts kept by pause(): time stands still while timePauses > 0, and drawing stops
    // while renderPauses > 0; neither goes below zero.
    s32 timePauses = 0;
    s32 renderPauses = 0;

    s64 startUs = 0;
    s64 lastUs = 0;
    f64 time = 0.0;
    f32 fps = 0.0f;
    // Frames are counted from fpsWindowStartUs and turned into fps once at least a second has
    // passed.
    s64 fpsWindowStartUs = 0;
    u32 fpsFrames = 0;

    // The opt-in frame-time summary (FrameStats.h).
    std::unique_ptr<FrameStats> frameStats;

    // A scripted test run (InputScript.h).
    bool scripted = false;
    std::vector<ScriptAction> script;
    // Two separate cursors into script: events are pushed and screenshots taken independently,
    // each moving past the actions whose frame has come.
    size_t scriptNextEvent = 0, scriptNextShot = 0;
    u32 scriptButtons = 0;  // the buttons the script holds down
    s32 scriptX = 0, scriptY = 0;
};

// Built on first use, so callbacks and options can be set before init.
HostState& state() {
    static HostState s;
    return s;
}

s64 nowUs() {
    HostState& s = state();
    // A clock given in options replaces the monotonic clock, and sleepUntil then waits through
    // sleep() instead of clock_nanosleep.
    if (s.options.clockMicroseconds) return s.options.clockMicroseconds();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return s64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Joins surrogate pairs into one code point, turns a lone surrogate into U+FFFD, and writes each
// code point as 1 to 4 UTF-8 bytes.
std::string toUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        u32 c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For the pair 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes
            // the four-byte branch below.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Device events of the graphics device, passed to the frame's callbacks.
class DeviceEvents : public gfx::DeviceEventHandler {
public:
    // The results are kept so createDevice can tell a failing created callback from a device that
    // failed to open.
    void onDeviceCreated(gfx::Device& device) override {
        HostState& s = state();
        createdResult = S_OK;
        if (s.created.function) createdResult = s.created.function(&device, s.created.context);
    }
    bool onDeviceReset(gfx::Device& device) override {
        HostState& s = state();
        resetResult = S_OK;
        if (s.reset.function) resetResult = s.reset.function(&device, s.reset.context);
        // The device is told the reset worked only when the callback returned S_OK (or none is
        // set).
        return resetResult == S_OK;
    }
    void onDeviceLost(gfx::Device&) override {
        HostState& s = state();
        if (s.lost.function) s.lost.function(s.lost.context);
    }
    void onDeviceDestroyed(gfx::Device&) override {
        HostState& s = state();
        if (s.destroyed.function) s.destroyed.function(s.destroyed.context);
    }
    HRESULT createdResult = S_OK;
    HRESULT resetResult = S_OK;
};

void applySwapInterval(const DeviceSettings& settings) {
    HostState& s = state();
    const bool vsync = settings.presentationInterval != PRESENT_INTERVAL_IMMEDIATE;
    // Recorded even without a current GL context (headless), so record.lastVsync follows every
    // settings change.
    s.record.lastVsync = vsync;
    if (s.sdlVideo && SDL_GL_GetCurrentContext()) SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

void applyCursorClip() {
    HostState& s = state();
    SDL_Window* w = getSdlWindow(s.window);
    if (!w) return;
    const bool fullscreen = !s.current.windowed;
    // The pointer is confined only in full screen and only when clipping was asked for; a windowed
    // device always releases it.
    SDL_SetWindowGrab(w, (fullscreen && s.clipCursorFullscreen) ? SDL_TRUE : SDL_FALSE);
}

void applyWindowIcon() {
    HostState& s = state();
    SDL_Window* w = getSdlWindow(s.window);
    if (!w || s.icon.empty()) return;
    // The surface uses the icon's pixels in place, 4 bytes per ARGB pixel per row, and is freed
    // once SDL_SetWindowIcon has taken it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(s.icon.data(), int(s.iconWidth), int(s.iconHeight), 32,
                                                              int(s.iconWidth * 4), SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(w, surface);
    SDL_FreeSurface(surface);
}

void destroyMainWindow() {
    HostState& s = state();
    // Runs once: WM_DESTROY reaches the handler chain a single time even when WM_CLOSE comes
    // again.
    if (s.windowDestroyed || !s.window) return;
    s.windowDestroyed = true;
    sendMessage(s.window, WM_DESTROY, 0, 0);
}

// The base of the main window's handler chain: the frame's message callback,
// then what the framework itself does with a message.
s64 hostWindowProc(Window* window, u32 message, u64 wParam, s64 lParam) {
    HostState& s = state();
    if (s.msgProc.function) {
        bool noFurther = false;
        const s64 result = s.msgProc.function(window, message, wParam, lParam, &noFurther, s.msgProc.context);
        // A message the frame marks as handled skips the framework's own handling below.
        if (noFurther) return result;
    }
    switch (message) {
    case WM_ACTIVATEAPP: s.active = wParam != 0; break;
    // Any other WM_SIZE clears minimised, so a restore makes frames draw again.
    case WM_SIZE: s.minimised = wParam == SIZE_MINIMIZED; break;
    case WM_SHOWWINDOW: s.hidden = wParam == 0; break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN && s.hotkeyAltEnter) toggleFullScreen();
        else if (wParam == VK_F4) sendMessage(window, WM_CLOSE, 0, 0);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && s.hotkeyEscape) sendMessage(window, WM_CLOSE, 0, 0);
        else if (wParam == VK_PAUSE && s.hotkeyPause) {
            // Toggles the clock: a paused one resumes, else it pauses. Since pauseRendering is
            // false, each press also takes one from the rendering pauses, down to zero.
            const bool paused = s.timePauses > 0;
            pause(!paused, false);
        }
        break;
    // Closing destroys the window; its WM_DESTROY posts WM_QUIT, which dispatchOne turns into
    // quitRequested.
    case WM_CLOSE: destroyMainWindow(); break;
    case WM_DESTROY: postQuitMessage(0); break;
    default: break;
    }
    return 0;
}

void dispatch(const QueuedMessage& m) {
    HostState& s = state();
    // Once the window is destroyed, messages still queued are dropped rather than sent.
    if (!s.window || s.windowDestroyed) return;
    sendMessage(s.window, m.message, m.wParam, m.lParam);
}

// One waiting message or event; false when none waited.
bool dispatchOne() {
    HostState& s = state();
    // Posted messages go first: an SDL event is read only once the queue is empty.
    if (!s.queue.empty()) {
        const QueuedMessage m = s.queue.front();
        s.queue.pop_front();
        // WM_QUIT never reaches the window: its wParam becomes mainLoop's result.
        if (m.message == WM_QUIT) {
            s.quitRequested = true;
            s.quitCode = s32(m.wParam);
        } else {
            dispatch(m);
        }
        return true;
    }
    if (!s.sdlVideo) return false;
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return false;
    // SDL's Wayland driver sends its quit event for a lost compositor too.
    if (event.type == SDL_QUIT && waylandDisplayFailed(getSdlWindow(s.window))) endForLostDisplay();
    std::vector<input::WindowMessage> messages;
    // The translator may give any number of window messages for one event; each is dispatched in
    // order.
    input::translateEvent(event, SDL_IsTextInputActive() == SDL_TRUE, messages);
    for (const input::WindowMessage& m : messages) dispatch({m.message, m.wParam, m.lParam});
    return true;
}

// Reads the script named by QX_INPUT_SCRIPT, if any; false with the reason
// on stderr when it cannot be read or is malformed.
bool loadInputScript() {
    HostState& s = state();
    s.scripted = false;
    s.script.clear();
    s.scriptNextEvent = s.scriptNextShot = 0;
    s.scriptButtons = 0;
    const char* path = std::getenv(INPUT_SCRIPT_VARIABLE);
    // No script named is no error: the run is simply not scripted.
    if (!path || !*path) return true;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "input script %s: cannot be read\n", path);
        return false;
    }
    // The whole file, read as bytes.
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string error;
    if (!parseInputScript(text, s.script, error)) {
        std::fprintf(stderr, "input script %s: %s\n", path, error.c_str());
        return false;
    }
    s.scripted = true;
    return true;
}

void pushScriptText(const std::string& text, u32 windowId) {
    // SDL carries at most 31 bytes an event: split between characters.
    size_t start = 0;
    while (start < text.size()) {
        // Each chunk takes at most SDL_TEXTINPUTEVENT_TEXT_SIZE - 1 bytes, leaving room for the
        // terminator. It then steps back off UTF-8 continuation bytes so no character is cut,
        // while keeping at least one byte so the loop always advances.
        size_t end = std::min(text.size(), start + SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        while (end < text.size() && end > start + 1 && (u8(text[end]) & 0xC0) == 0x80) --end;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = windowId;
        // copy writes no terminator: the zeroed event supplies it.
        text.copy(event.text.text, end - start, start);
        SDL_PushEvent(&event);
        start = end;
    }
}

// A point of the picture (as the script's screenshots show it) in window
// pixels: the picture is fitted into the window with bars when their shapes
// or sizes differ, and the mouse maps window pixels back through the same
// rectangle. Each picture pixel becomes the first window pixel that maps back
// onto it; a point past the picture's edge lands on a bar or past the window.
Point scriptPointInWindow(s32 x, s32 y) {
    HostState& s = state();
    Rect client;
    // Without a device or a client rectangle, the script's point is taken as window pixels
    // unchanged.
    if (!s.device || !getClientRect(s.window, client)) return {x, y};
    const gfx::PictureFit fit = gfx::fitPicture(s.device->backBufferWidth(), s.device->backBufferHeight(),
                                                client.right - client.left, client.bottom - client.top);
    Point p;
    fit.toArea(x, y, p.x, p.y);
    return p;
}

// The script's events of this frame, queued for its event pump.
void pushScriptEvents(s64 frame) {
    HostState& s = state();
    SDL_Window* window = getSdlWindow(s.window);
    const u32 windowId = window ? SDL_GetWindowID(window) : 0;
    // Pushes every action whose frame has come, in script order, including any left from earlier
    // frames.
    for (; s.scriptNextEvent < s.script.size() && s.script[s.scriptNextEvent].frame <= frame; ++s.scriptNextEvent) {
        const ScriptAction& a = s.script[s.scriptNextEvent];
        SDL_Event event{};
        switch (a.kind) {
        case ScriptAction::KEY_DOWN:
        case ScriptAction::KEY_UP:
            event.type = a.kind == ScriptAction::KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = windowId;
            event.key.state = a.kind == ScriptAction::KEY_DOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = SDL_Scancode(a.key);
            event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(a.key));
            break;
        case ScriptAction::MOVE: {
            event.type = SDL_MOUSEMOTION;
            event.motion.windowID = windowId;
            // Motion reports the buttons the script holds, and its move relative to the last
            // scripted point.
            event.motion.state = s.scriptButtons;
            const Point p = scriptPointInWindow(a.x, a.y);
            event.motion.x = p.x;
            event.motion.y = p.y;
            event.motion.xrel = p.x - s.scriptX;
            event.motion.yrel = p.y - s.scriptY;
            s.scriptX = p.x;
            s.scriptY = p.y;
            break;
        }
        case ScriptAction::BUTTON_DOWN:
        case ScriptAction::BUTTON_UP: {
            // The held-buttons mask changes before the event, so later motion reports it.
            if (a.kind == ScriptAction::BUTTON_DOWN) s.scriptButtons |= SDL_BUTTON(a.button);
            else s.scriptButtons &= ~u32(SDL_BUTTON(a.button));
            event.type = a.kind == ScriptAction::BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = windowId;
            event.button.button = u8(a.button);
            event.button.state = a.kind == ScriptAction::BUTTON_DOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            const Point p = scriptPointInWindow(a.x, a.y);
            event.button.x = p.x;
            event.button.y = p.y;
            s.scriptX = p.x;
            s.scriptY = p.y;
            break;
        }
        case ScriptAction::WHEEL:
            event.type = SDL_MOUSEWHEEL;
            event.wheel.windowID = windowId;
            event.wheel.y = a.y;
            event.wheel.preciseY = f32(a.y);
            event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            break;
        // Text goes out as its own events; continue skips the single push at the end.
        case ScriptAction::TEXT: pushScriptText(a.text, windowId); continue;
        case ScriptAction::QUIT: event.type = SDL_QUIT; break;
        case ScriptAction::TIMEOUT:
            std::fprintf(stderr, "input script: frame %lld reached and the program still runs\n",
                         static_cast<long long>(a.frame));
            std::fflush(nullptr);
            // Ends at once with status 124, skipping destructors and exit handlers, after flushing
            // every stream so the line is seen.
            std::_Exit(124);
        // Screenshots are taken by takeScriptScreenshots, through its own cursor.
        case ScriptAction::SCREENSHOT: continue;
        }
        SDL_PushEvent(&event);
    }
}

// The picture of the frame about to be shown, as a BMP file.
void takeScriptScreenshots(s64 frame) {
    HostState& s = state();
    for (; s.scriptNextShot < s.script.size() && s.script[s.scriptNextShot].frame <= frame; ++s.scriptNextShot) {
        const ScriptAction& a = s.script[s.scriptNextShot];
        // Only shots of exactly this frame: one whose frame passed without drawing (unseen window,
        // rendering paused) is skipped, not taken late.
        if (a.kind != ScriptAction::SCREENSHOT || a.frame != frame) continue;
        std::vector<u32> pixels;
        const s32 width = s32(s.device->backBufferWidth()), height = s32(s.device->backBufferHeight());
        SDL_Surface* surface = nullptr;
        // The surface is made only when the read gives exactly width × height pixels.
        if (s.device->readPixels(s.device->getBackBuffer(), pixels) && pixels.size() == size_t(width) * size_t(height))
            surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
        // Made in memory and written in one go: SDL's writer seeks back to
        // fill in the header, which a pipe (a test that holds the game at
        // this frame) does not allow.
        std::vector<u8> bmp(surface ? size_t(width) * size_t(height) * 4 + 1024 : 0);
        // The buffer holds the pixel data plus 1024 bytes for the BMP headers.
        SDL_RWops* memory = surface ? SDL_RWFromMem(bmp.data(), int(bmp.size())) : nullptr;
        bool written = false;
        if (memory && SDL_SaveBMP_RW(surface, memory, 0) == 0) {
            // The position after the save is the number of bytes written, the file's size.
            const Sint64 size = SDL_RWtell(memory);
            if (FILE* file = size > 0 ? std::fopen(a.text.c_str(), "wb") : nullptr) {
                written = std::fwrite(bmp.data(), 1, size_t(size), file) == size_t(size);
                // A failing fclose also counts as a failed shot, since buffered bytes may not have
                // reached the file.
                written = std::fclose(file) == 0 && written;
            }
        }
        if (memory) SDL_RWclose(memory);
        if (!written) std::fprintf(stderr, "input script line %d: no screenshot %s\n", a.line, a.text.c_str());
        // SDL_FreeSurface does nothing with null, the case where no surface was made.
        SDL_FreeSurface(surface);
    }
}

void runFrame() {
    // No frame runs once the process has faulted (in whichever thread).
    crash::holdIfFaulted();
    HostState& s = state();
    const s64 now = nowUs();
    // Measured time, clamped at zero, is then replaced in turn by the fixed step, 1/60 s for a
    // script, and zero while paused; the last that applies wins.
    f32 elapsed = f32(f64(now - s.lastUs) / 1e6);
    if (elapsed < 0.0f) elapsed = 0.0f;
    s.lastUs = now;
    if (s.constantFrameTime) elapsed = s.constantFrameSeconds;
    if (s.scripted) elapsed = 1.0f / 60.0f;
    if (s.timePauses > 0) elapsed = 0.0f;
    s.time += elapsed;

    if (s.frameMove.function) s.frameMove.function(s.time, elapsed, s.frameMove.context);
    // A window no one can see is neither drawn nor presented; the frame
    // still moves (input, sound, the game noticing it lost the focus) and
    // then sleeps for what is left of a frame instead of drawing.
    const bool unseen = s.minimised || s.hidden;
    // A scripted run does not sleep here, so unseen frames pass as fast as they run.
    if (unseen && !s.scripted) sleepUntil(now + UNSEEN_FRAME_MICROSECONDS);
    if (!unseen && s.renderPauses == 0 && s.device && s.device->isOpen()) {
        bool show = true;
        if (s.frameRender.function) show = s.frameRender.function(s.device.get(), s.time, elapsed, s.frameRender.context);
        // Taken before present, while the back buffer holds this frame; framesRun is this frame's
        // number counting from 0.
        if (show && s.scripted) takeScriptScreenshots(s.record.framesRun);
        if (show) s.device->present();
        if (show && s.frameStats) {
            // A fresh clock reading after present, so the interval includes the wait in present.
            const std::string line = s.frameStats->frameShown(nowUs());
            if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    ++s.record.framesRun;
    // The next frame's events are pushed now, to be dispatched before that frame runs.
    if (s.scripted) pushScriptEvents(s.record.framesRun);
    ++s.fpsFrames;
    // fps is averaged over spans of at least a second: 90 frames in 1.5 s gives 60.
    if (now - s.fpsWindowStartUs >= 1000000) {
        s.fps = f32(f64(s.fpsFrames) * 1e6 / f64(now - s.fpsWindowStartUs));
        s.fpsFrames = 0;
        s.fpsWindowStartUs = now;
    }
    // Posts WM_QUIT, taken before the next frame: with a limit of 3 the loop ends after the third
    // frame.
    if (s.options.frameLimit > 0 && s32(s.record.framesRun) >= s.options.frameLimit) postQuitMessage(0);
}

// Asks the frame to adjust proposed settings; false when it refuses them.
bool modifySettings(DeviceSettings& settings) {
    HostState& s = state();
    if (!s.modify.function) return true;
    return s.modify.function(settings, s.modify.context);
}

} // namespace

// Each setter replaces both function and context; a null function goes back to the default.
void setCallbackDeviceAcceptable(IsDeviceAcceptableCallback f, void* c) { state().acceptable = {f, c}; }
void setCallbackModifyDeviceSettings(ModifyDeviceSettingsCallback f, void* c) { state().modify = {f, c}; }
void setCallbackDeviceCreated(DeviceCreatedCallback f, void* c) { state().created = {f, c}; }
void setCallbackDeviceReset(DeviceResetCallback f, void* c) { state().reset = {f, c}; }
void setCallbackDeviceLost(DeviceLostCallback f, void* c) { state().lost = {f, c}; }
void setCallbackDeviceDestroyed(DeviceDestroyedCallback f, void* c) { state().destroyed = {f, c}; }
void setCallbackMsgProc(MsgProcCallback f, void* c) { state().msgProc = {f, c}; }
void setCallbackFrameMove(FrameMoveCallback f, void* c) { state().frameMove = {f, c}; }
void setCallbackFrameRender(FrameRenderCallback f, void* c) { state().frameRender = {f, c}; }

void configure(const HostOptions& options) { state().options = options; }
const HostOptions& getOptions() { return state().options; }
HostRecord& record() { return state().record; }

// A second call while initialised does nothing; the unnamed parameters are not used.
HRESULT init(bool, bool, const char*, bool) {
    HostState& s = state();
    if (s.initialised) return S_OK;
    // A headless run starts no SDL at all, and no input script is loaded.
    if (!s.options.headless) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            return ERR_NODIRECT3D;
        }
        s.sdlVideo = true;
        // A bad script undoes SDL's start and leaves the host uninitialised, so init can be called
        // again.
        if (!loadInputScript()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            s.sdlVideo = false;
            return E_FAIL;
        }
    }
    s.initialised = true;
    s.queue.clear();
    s.quitRequested = false;
    s.exitCode = 0;
    s.active = true;
    s.minimised = s.hidden = false;
    s.startUs = s.lastUs = s.fpsWindowStartUs = nowUs();
    s.frameStats.reset();
    // The value in seconds: "5" gives a report every 5,000,000 µs; anything that reads as zero or
    // negative gives 0, only the final line.
    if (const char* stats = std::getenv("QX_FRAME_STATS"); stats && *stats)
        s.frameStats = std::make_unique<FrameStats>(s64(std::max(0.0, std::atof(stats)) * 1e6));
    return S_OK;
}

bool isInitialised() { return state().initialised; }

bool isScripted() { return state().scripted; }

void setConstantFrameTime(bool constant, f32 frameSeconds) {
    state().constantFrameTime = constant;
    state().constantFrameSeconds = frameSeconds;
}

void setCursorSettings(bool showWhenFullscreen, bool clipWhenFullscreen) {
    state().showCursorFullscreen = showWhenFullscreen;
    state().clipCursorFullscreen = clipWhenFullscreen;
}

void setHotkeyHandling(bool altEnter, bool escape, bool pauseKey) {
    state().hotkeyAltEnter = altEnter;
    state().hotkeyEscape = escape;
    state().hotkeyPause = pauseKey;
}

void setShortcutKeySettings(bool allowWhenFullscreen, bool allowWhenWindowed) {
    state().shortcutsFullscreen = allowWhenFullscreen;
    state().shortcutsWindowed = allowWhenWindowed;
}

HRESULT createWindow(const std::u16string& title, bool) {
    HostState& s = state();
    if (!s.initialised) return E_FAIL;
    if (s.window) return S_OK;
    s.title = title;
    // hostWindowProc becomes the base of the new window's handler chain.
    s.window = createWindowWithHandler(&hostWindowProc, 0, 0, 0, 0);
    s.windowDestroyed = false;
    return S_OK;
}

void setWindowIcon(const std::vector<u32>& argb, u32 width, u32 height) {
    HostState& s = state();
    // Pixels that do not number width × height clear the icon instead of being used.
    const bool whole = width > 0 && height > 0 && argb.size() == size_t(width) * size_t(height);
    s.icon = whole ? argb : std::vector<u32>{};
    s.iconWidth = whole ? width : 0;
    s.iconHeight = whole ? height : 0;
    s.record.iconWidth = s.iconWidth;
    s.record.iconHeight = s.iconHeight;
    // Applied now if an SDL window exists; createDevice applies it again once the window is made.
    applyWindowIcon();
}

HRESULT createDevice(bool windowed, s32 width, s32 height) {
    HostState& s = state();
    if (!s.initialised || !s.window) return E_FAIL;
    if (s.device) return S_OK;
    DeviceSettings settings;
    settings.windowed = windowed;
    settings.backBufferWidth = u32(width > 0 ? width : 0);
    settings.backBufferHeight = u32(height > 0 ? height : 0);
    DisplayMode desktop;
    getAdapterDisplayMode(0, desktop);
    settings.adapterFormat = desktop.format;
    // A windowed device asks for no refresh rate; full screen takes the desktop's.
    settings.refreshRate = windowed ? 0 : desktop.refreshRate;

    // The frame may refuse the proposal outright, then adjust it; a zero size left after that also
    // fails.
    if (s.acceptable.function &&
        !s.acceptable.function(DeviceCaps{}, settings.adapterFormat, settings.backBufferFormat, windowed,
                               s.acceptable.context))
        return ERR_NOCOMPATIBLEDEVICES;
    if (!modifySettings(settings)) return E_ABORT;
    if (settings.backBufferWidth == 0 || settings.backBufferHeight == 0) return ERR_NOCOMPATIBLEDEVICES;

    gfx::DeviceSettings gs;
    gs.width = settings.backBufferWidth;
    gs.height = settings.backBufferHeight;
    gs.fullscreen = !settings.windowed;
    gs.vsync = settings.presentationInterval != PRESENT_INTERVAL_IMMEDIATE;
    gs.multisample = settings.multiSampleType;
    gs.title = toUtf8(s.title);
    gs.resizable = false;
    if (s.options.headless) {
        s.device = gfx::Device::createNull(gs);
    } else {
        // The display's connection is noted as soon as the window exists, so
        // that a fault in the rest of the device's set-up lets go of it too.
        gs.windowMade = [](void* window) { noteDisplayConnection(static_cast<SDL_Window*>(window)); };
        std::string error;
        s.device = gfx::Device::createOpenGL(gs, &error);
        if (!s.device) {
            // Cleared so that letGoOfTheDisplay does not act on a connection noted for the failed
            // device's window.
            noteDisplayConnection(nullptr);
            std::fprintf(stderr, "OpenGL: %s\n", error.c_str());
            return ERR_CREATINGDEVICE;
        }
        // The SDL window made with the GL context is attached to the host window, so getSdlWindow
        // finds it from now on.
        attachSdlWindow(s.window, SDL_GL_GetCurrentWindow());
        applyWindowIcon();
    }
    // Reached only when createNull gave no device.
    if (!s.device) return ERR_CREATINGDEVICE;
    // A sample count the device lacks was lowered to one it has.
    settings.multiSampleType = s.device->backBufferMultisample();
    s.current = settings;
    // lastWindowed keeps a size only when starting windowed; otherwise toggleFullScreen keeps the
    // full screen size on the way back.
    s.lastWindowed = settings.windowed ? settings : DeviceSettings{};
    s.haveDevice = true;
    s.events = std::make_unique<DeviceEvents>();
    const bool opened = s.device->open(s.events.get());
    // The created callback's failure is checked first, so it gets its own error whatever open
    // returned.
    if (failed(s.events->createdResult)) {
        s.device.reset();
        return ERR_CREATINGDEVICEOBJECTS;
    }
    if (!opened) {
        s.device.reset();
        return ERR_RESETTINGDEVICEOBJECTS;
    }
    applySwapInterval(settings);
    applyCursorClip();
    // Restarts the frame clock so the set-up time does not count as one long first frame.
    s.lastUs = nowUs();
    return S_OK;
}

HRESULT mainLoop() {
    HostState& s = state();
    if (!s.initialised) return E_FAIL;
    // Frame 0's events are pushed before the first dispatch.
    if (s.scripted) pushScriptEvents(s64(s.record.framesRun));
    while (!s.quitRequested) {
        // Neither events nor frames once the process has faulted.
        crash::holdIfFaulted();
        // Every waiting message and event is dispatched before each frame, and quitRequested is
        // looked at after each one.
        if (dispatchOne()) continue;
        runFrame();
    }
    return s.quitCode;
}

void shutdown(s32 exitCode) {
    // A faulted process ends in its fault handler, not the normal way: the
    // shutdown would write and wait for threads (one may be the faulted one).
    crash::holdIfFaulted();
    HostState& s = state();
    s.exitCode = exitCode;
    // The whole run's line is printed before anything is torn down.
    if (s.frameStats) {
        const std::string line = s.frameStats->finish();
        if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
        s.frameStats.reset();
    }
    if (s.device) {
        // The device closes first, then the host window, then the pads and SDL: the reverse of
        // creation.
        if (s.device->isOpen()) s.device->close();
        s.device.reset();
    }
    s.events.reset();
    s.haveDevice = false;
    if (s.window) {
        destroyWindow(s.window);
        s.window = nullptr;
    }
    s.icon.clear();
    s.iconWidth = s.iconHeight = 0;
    s.queue.clear();
    input::closePads();
    if (s.sdlVideo) {
        // Forgotten before SDL closes the display the connection belongs to.
        noteDisplayConnection(nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        s.sdlVideo = false;
    }
    s.scripted = false;
    s.initialised = false;
    // The pause counts start from zero after the next init.
    s.timePauses = s.renderPauses = 0;
    s.fps = 0.0f;
    s.fpsFrames = 0;
}

s32 getExitCode() { return state().exitCode; }

Window* getHWND() { return state().window; }

const std::u16string& getWindowTitle() { return state().title; }

gfx::Device* getD3D9Device() { return state().device.get(); }

DeviceSettings getDeviceSettings() {
    HostState& s = state();
    // Default settings until a device has been made.
    return s.haveDevice ? s.current : DeviceSettings{};
}

HRESULT findValidDeviceSettings(DeviceSettings& out, const DeviceSettings* in, const MatchOptions* match) {
    HostState& s = state();
    DeviceSettings request = in ? *in : DeviceSettings{};
    const MatchOptions options = match ? *match : MatchOptions{};
    // Each request is recorded as given, before it is adjusted.
    s.record.findRequests.push_back(request);

    DisplayMode desktop;
    getAdapterDisplayMode(request.adapterOrdinal, desktop);
    DeviceSettings result = request;
    result.adapterOrdinal = 0;  // one adapter
    result.deviceType = DEVTYPE_HAL;
    result.adapterFormat = desktop.format;
    // Only the two 32-bit formats are kept; any other becomes X8R8G8B8, as any depth but D24S8 or
    // D16 becomes D24S8.
    if (result.backBufferFormat != gfx::Format::A8R8G8B8 && result.backBufferFormat != gfx::Format::X8R8G8B8)
        result.backBufferFormat = gfx::Format::X8R8G8B8;
    if (result.depthStencilFormat != gfx::Format::D24S8 && result.depthStencilFormat != gfx::Format::D16)
        result.depthStencilFormat = gfx::Format::D24S8;
    // A zero size, or a size the options say to ignore, takes the desktop's; a desktop of zero
    // then fails.
    if (options.resolution == MT_IGNORE_INPUT || result.backBufferWidth == 0 || result.backBufferHeight == 0) {
        result.backBufferWidth = desktop.width;
        result.backBufferHeight = desktop.height;
    }
    if (result.backBufferWidth == 0 || result.backBufferHeight == 0) return ERR_NOCOMPATIBLEDEVICES;
    if (result.windowed) {
        result.refreshRate = 0;
    } else {
        // Full screen: the display's own size at most, and the listed rate
        // nearest to the wish (the higher one on a tie).
        if (result.backBufferWidth > desktop.width || result.backBufferHeight > desktop.height) {
            result.backBufferWidth = desktop.width;
            result.backBufferHeight = desktop.height;
        }
        std::vector<u32> rates;
        if (s.options.headless || !s.sdlVideo) {
            rates = s.options.refreshRates;
        } else {
            const int count = SDL_GetNumDisplayModes(0);
            for (int i = 0; i < count; ++i) {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.refresh_rate > 0) rates.push_back(u32(mode.refresh_rate));
            }
        }
        if (rates.empty()) rates.push_back(desktop.refreshRate);
        // A zero or ignored rate takes the desktop's; any other match option keeps the requested
        // rate without checking it against the list.
        if (options.refreshRate == MT_IGNORE_INPUT || result.refreshRate == 0) {
            result.refreshRate = desktop.refreshRate;
        } else if (options.refreshRate == MT_CLOSEST_TO_INPUT) {
            u32 best = rates.front();
            for (u32 r : rates) {
                const s64 d = std::llabs(s64(r) - s64(request.refreshRate));
                const s64 bestD = std::llabs(s64(best) - s64(request.refreshRate));
                // With rates 59, 60 and 75 and a wish of 67, 60 is 7 off and 75 is 8, so 60. With
                // 50 and 70 and a wish of 60, both are 10 off and 70 wins.
                if (d < bestD || (d == bestD && r > best)) best = r;
            }
            result.refreshRate = best;
        }
    }
    // Any presentation interval besides these three becomes the default.
    if (result.presentationInterval != PRESENT_INTERVAL_DEFAULT && result.presentationInterval != PRESENT_INTERVAL_ONE &&
        result.presentationInterval != PRESENT_INTERVAL_IMMEDIATE)
        result.presentationInterval = PRESENT_INTERVAL_DEFAULT;
    out = result;
    return S_OK;
}

bool getAdapterDisplayMode(u32 adapter, DisplayMode& mode) {
    HostState& s = state();
    if (s.options.headless || !s.sdlVideo) {
        mode = s.options.desktop;
        // Without SDL video the configured desktop mode is returned, and only adapter 0 counts as
        // found.
        return adapter == 0;
    }
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(int(adapter), &dm) != 0) {
        // On failure the configured desktop mode is still filled in, so a caller that ignores the
        // result gets a usable mode.
        mode = s.options.desktop;
        return false;
    }
    mode.width = u32(dm.w);
    mode.height = u32(dm.h);
    // Drivers that cannot tell report 0: take the common 60 Hz.
    mode.refreshRate = dm.refresh_rate > 0 ? u32(dm.refresh_rate) : 60;
    // Always reported as X8R8G8B8, whatever SDL's mode says.
    mode.format = gfx::Format::X8R8G8B8;
    return true;
}

bool checkDeviceFormat(u32 adapter, u32, gfx::Format, u32, u32, gfx::Format checkFormat) {
    // Both 32-bit back-buffer formats blend after the pixel shader.
    return adapter == 0 && (checkFormat == gfx::Format::A8R8G8B8 || checkFormat == gfx::Format::X8R8G8B8);
}

bool isActive() { return state().active; }

bool isWindowed() {
    HostState& s = state();
    // Windowed until a device exists.
    return !s.haveDevice || s.current.windowed;
}

HRESULT toggleFullScreen() {
    HostState& s = state();
    if (!s.device) return E_FAIL;
    DeviceSettings settings = s.current;
    settings.windowed = !s.current.windowed;
    DisplayMode desktop;
    getAdapterDisplayMode(settings.adapterOrdinal, desktop);
    if (settings.windowed) {
        settings.refreshRate = 0;
        if (s.lastWindowed.backBufferWidth && s.lastWindowed.backBufferHeight) {
            settings.backBufferWidth = s.lastWindowed.backBufferWidth;
            settings.backBufferHeight = s.lastWindowed.backBufferHeight;
        }
    } else {
        // The windowed settings are saved before going full screen, so the way back restores their
        // size.
        s.lastWindowed = s.current;
        settings.backBufferWidth = desktop.width;
        settings.backBufferHeight = desktop.height;
        settings.refreshRate = desktop.refreshRate;
    }
    if (!modifySettings(settings)) return E_ABORT;  // the frame keeps the old settings
    s.device->setMultisample(settings.multiSampleType);
    // Read back after setMultisample: the device may have lowered the count.
    settings.multiSampleType = s.device->backBufferMultisample();
    s.current = settings;
    s.device->setFullscreen(!settings.windowed);
    s.device->resizeBackBuffer(settings.backBufferWidth, settings.backBufferHeight);
    applySwapInterval(settings);
    applyCursorClip();
    if (SDL_Window* w = getSdlWindow(s.window)) {
        // The cursor is hidden only in full screen, and only when showCursorFullscreen is off.
        SDL_ShowCursor((settings.windowed || s.showCursorFullscreen) ? SDL_ENABLE : SDL_DISABLE);
        (void)w;
    }
    return S_OK;
}

void pause(bool pauseTime, bool pauseRendering) {
    HostState& s = state();
    // Each call adds or takes away one pause of each kind, so calls must pair; neither count goes
    // below zero.
    s.timePauses += pauseTime ? 1 : -1;
    if (s.timePauses < 0) s.timePauses = 0;
    s.renderPauses += pauseRendering ? 1 : -1;
    if (s.renderPauses < 0) s.renderPauses = 0;
    // Resuming time restarts the clock, so the next frame's elapsed time is measured from now.
    if (!pauseTime) s.lastUs = nowUs();
}

f32 getFPS() { return state().fps; }

// The code travels as its 32 bits: -1 becomes 0xFFFFFFFF in wParam and s32 in dispatchOne gives -1
// back.
void postQuitMessage(s32 code) { state().queue.push_back({WM_QUIT, u64(u32(code)), 0}); }

void postMessage(u32 message, u64 wParam, s64 lParam) { state().queue.push_back({message, wParam, lParam}); }

void sleep(u32 milliseconds) {
    HostState& s = state();
    if (s.options.sleep) {
        s.options.sleep(milliseconds);
        return;
    }
    // Zero yields the processor instead of sleeping.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500,000,000 ns.
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

void sleepUntil(s64 deadlineMicroseconds) {
    HostState& s = state();
    if (s.options.sleep || s.options.clockMicroseconds) {
        const s64 left = deadlineMicroseconds - nowUs();
        // Rounded up to whole milliseconds: 1001 µs left sleeps 2 ms; a passed deadline sleeps 0,
        // which yields.
        sleep(u32(left > 0 ? (left + 999) / 1000 : 0));
        return;
    }
    // An absolute deadline on the monotonic clock that nowUs reads, so a signal's interruption
    // resumes toward the same instant, and a passed deadline returns at once.
    const timespec ts{time_t(deadlineMicroseconds / 1000000), long(deadlineMicroseconds % 1000000) * 1000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace platform::host
