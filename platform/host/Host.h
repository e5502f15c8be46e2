#pragma once
// The frame host: what the application frame calls to get a window, a
// graphics device and a main loop, in the shape of the classic sample
// framework (initialisation with result codes, nine callbacks, a fixed-size
// window, device settings with a present interval, full-screen toggle,
// pause, the active flag, the main loop with its exit code).
//
// It runs on SDL2 with the OpenGL device, or headless with the null device
// (tests, and a fake clock and sleep through HostOptions).
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/host/Window.h"
#include "qx/code/Types.h"

namespace platform::host {

using HRESULT = s32;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_ABORT = s32(0x80004004u);
constexpr HRESULT E_FAIL = s32(0x80004005u);
constexpr HRESULT ERR_NODIRECT3D = s32(0x80040901u);
constexpr HRESULT ERR_NOCOMPATIBLEDEVICES = s32(0x80040902u);
constexpr HRESULT ERR_MEDIANOTFOUND = s32(0x80040903u);
constexpr HRESULT ERR_NONZEROREFCOUNT = s32(0x80040904u);
constexpr HRESULT ERR_CREATINGDEVICE = s32(0x80040905u);
constexpr HRESULT ERR_RESETTINGDEVICE = s32(0x80040906u);
constexpr HRESULT ERR_CREATINGDEVICEOBJECTS = s32(0x80040907u);
constexpr HRESULT ERR_RESETTINGDEVICEOBJECTS = s32(0x80040908u);
constexpr HRESULT ERR_DEVICEREMOVED = s32(0x8004090Au);

inline bool failed(HRESULT hr) { return hr < 0; }

// Present intervals.
constexpr u32 PRESENT_INTERVAL_DEFAULT = 0;  // wait for one vertical blank
constexpr u32 PRESENT_INTERVAL_ONE = 1;
constexpr u32 PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
// Present flags.
constexpr u32 PRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
constexpr u32 DEVTYPE_HAL = 1;
constexpr u32 SWAPEFFECT_DISCARD = 1;
constexpr u32 MULTISAMPLE_NONE = 0;
// checkDeviceFormat's usage and resource type.
constexpr u32 USAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x00080000;
constexpr u32 RTYPE_TEXTURE = 3;

struct DeviceSettings {
    u32 adapterOrdinal = 0;
    u32 deviceType = DEVTYPE_HAL;
    u32 behaviorFlags = 0;
    gfx::Format adapterFormat = gfx::Format::X8R8G8B8;
    bool windowed = true;
    u32 backBufferWidth = 0;
    u32 backBufferHeight = 0;
    gfx::Format backBufferFormat = gfx::Format::X8R8G8B8;
    u32 backBufferCount = 1;
    u32 multiSampleType = MULTISAMPLE_NONE;
    u32 multiSampleQuality = 0;
    u32 swapEffect = SWAPEFFECT_DISCARD;
    gfx::Format depthStencilFormat = gfx::Format::D24S8;
    u32 presentFlags = 0;
    u32 refreshRate = 0;  // full screen only; 0 in a window
    u32 presentationInterval = PRESENT_INTERVAL_DEFAULT;
};

enum MatchType : u32 { MT_IGNORE_INPUT = 0, MT_PRESERVE_INPUT = 1, MT_CLOSEST_TO_INPUT = 2 };

struct MatchOptions {
    MatchType apiVersion = MT_IGNORE_INPUT;
    MatchType adapterOrdinal = MT_IGNORE_INPUT;
    MatchType deviceType = MT_IGNORE_INPUT;
    MatchType windowed = MT_IGNORE_INPUT;
    MatchType adapterFormat = MT_IGNORE_INPUT;
    MatchType vertexProcessing = MT_IGNORE_INPUT;
    MatchType resolution = MT_IGNORE_INPUT;
    MatchType backBufferFormat = MT_IGNORE_INPUT;
    MatchType backBufferCount = MT_IGNORE_INPUT;
    MatchType multiSample = MT_IGNORE_INPUT;
    MatchType swapEffect = MT_IGNORE_INPUT;
    MatchType depthFormat = MT_IGNORE_INPUT;
    MatchType stencilFormat = MT_IGNORE_INPUT;
    MatchType presentFlags = MT_IGNORE_INPUT;
    MatchType refreshRate = MT_IGNORE_INPUT;
    MatchType presentInterval = MT_IGNORE_INPUT;
};

struct DisplayMode {
    u32 width = 0;
    u32 height = 0;
    u32 refreshRate = 0;
    gfx::Format format = gfx::Format::X8R8G8B8;
};

struct DeviceCaps {
    u32 adapterOrdinal = 0;
    u32 deviceType = DEVTYPE_HAL;
};

// ---- callbacks (each with the user context given when it was installed)
using IsDeviceAcceptableCallback = bool (*)(const DeviceCaps& caps, gfx::Format adapterFormat,
                                            gfx::Format backBufferFormat, bool windowed, void* context);
using ModifyDeviceSettingsCallback = bool (*)(DeviceSettings& settings, void* context);
using DeviceCreatedCallback = HRESULT (*)(gfx::Device* device, void* context);
using DeviceResetCallback = HRESULT (*)(gfx::Device* device, void* context);
using DeviceLostCallback = void (*)(void* context);
using DeviceDestroyedCallback = void (*)(void* context);
using MsgProcCallback = s64 (*)(Window* window, u32 message, u64 wParam, s64 lParam, bool* noFurtherProcessing,
                                void* context);
using FrameMoveCallback = void (*)(f64 time, f32 elapsedSeconds, void* context);
// Returns whether the frame is to be shown.
using FrameRenderCallback = bool (*)(gfx::Device* device, f64 time, f32 elapsedSeconds, void* context);

void setCallbackDeviceAcceptable(IsDeviceAcceptableCallback callback, void* context = nullptr);
void setCallbackModifyDeviceSettings(ModifyDeviceSettingsCallback callback, void* context = nullptr);
void setCallbackDeviceCreated(DeviceCreatedCallback callback, void* context = nullptr);
void setCallbackDeviceReset(DeviceResetCallback callback, void* context = nullptr);
void setCallbackDeviceLost(DeviceLostCallback callback, void* context = nullptr);
void setCallbackDeviceDestroyed(DeviceDestroyedCallback callback, void* context = nullptr);
void setCallbackMsgProc(MsgProcCallback callback, void* context = nullptr);
void setCallbackFrameMove(FrameMoveCallback callback, void* context = nullptr);
void setCallbackFrameRender(FrameRenderCallback callback, void* context = nullptr);

// ---- headless runs and tests (set before init)
struct HostOptions {
    bool headless = false;                      // null device, no system window
    DisplayMode desktop{1920, 1080, 60, gfx::Format::X8R8G8B8};  // headless desktop
    std::vector<u32> refreshRates{60};          // headless full-screen rates
    s64 (*clockMicroseconds)() = nullptr;       // null: the monotonic clock
    void (*sleep)(u32 milliseconds) = nullptr;  // null: really sleep
    s32 frameLimit = 0;                         // > 0: quit after that many frames
};
void configure(const HostOptions& options);
const HostOptions& getOptions();

// ---- lifecycle
HRESULT init(bool parseCommandLine, bool showMsgBoxOnError, const char* extraCommandParams, bool threadSafe);
void setConstantFrameTime(bool constant, f32 frameSeconds);
void setCursorSettings(bool showCursorWhenFullscreen, bool clipCursorWhenFullscreen);
// Alt+Enter toggles full screen, Escape closes, Pause pauses time; all off
// until switched on.
void setHotkeyHandling(bool altEnterToggleFullscreen, bool escapeToQuit, bool pauseToToggleTimePause);
void setShortcutKeySettings(bool allowWhenFullscreen, bool allowWhenWindowed);
// The window exists as a handle at once; its system window comes with the
// device. "resizable" is accepted for shape and always false here.
HRESULT createWindow(const std::u16string& title, bool resizable);
// The icon that window lists and the task switcher show for the window:
// width x height A8R8G8B8 words, rows top down. Kept, and given to the system
// window at once or when the device makes it (until shutdown). An image
// whose size does not match its words is taken as none.
void setWindowIcon(const std::vector<u32>& argb, u32 width, u32 height);
HRESULT createDevice(bool windowed, s32 width, s32 height);
// Runs until the quit message: dispatches waiting messages, else runs one
// frame. While the window is minimised (WM_SIZE with SIZE_MINIMIZED, until a
// WM_SIZE of another kind) or hidden (WM_SHOWWINDOW 0, until 1) a frame only
// moves: nothing is drawn or presented, and it sleeps for a 60 Hz frame's
// time instead (not in scripted runs). Returns the quit code.
HRESULT mainLoop();
// Ends the device and the window; the exit code is kept for getExitCode.
void shutdown(s32 exitCode);
s32 getExitCode();
bool isInitialised();
// A test run driven by the input script that QX_INPUT_SCRIPT names
// (InputScript.h): every frame lasts 1/60 s and nothing waits for the clock.
bool isScripted();

// ---- queries and controls
Window* getHWND();
const std::u16string& getWindowTitle();
gfx::Device* getD3D9Device();
DeviceSettings getDeviceSettings();
HRESULT findValidDeviceSettings(DeviceSettings& out, const DeviceSettings* in, const MatchOptions* match);
bool getAdapterDisplayMode(u32 adapter, DisplayMode& mode);
bool checkDeviceFormat(u32 adapter, u32 deviceType, gfx::Format adapterFormat, u32 usage, u32 resourceType,
                       gfx::Format checkFormat);
bool isActive();
bool isWindowed();
HRESULT toggleFullScreen();
void pause(bool pauseTime, bool pauseRendering);
f32 getFPS();
// Queues the quit message: the main loop ends when it comes to it, after
// the messages queued before it.
void postQuitMessage(s32 code);
// Queues a message for the main window (delivered before the next frame).
void postMessage(u32 message, u64 wParam, s64 lParam);
void sleep(u32 milliseconds);
// Sleeps until the monotonic clock reads deadlineMicroseconds, in one
// absolute-time sleep (no wake-ups before it); at once when it has passed.
// With a test clock or sleep installed, sleeps the milliseconds left on it
// (rounded up).
void sleepUntil(s64 deadlineMicroseconds);

// ---- what tests look at
struct HostRecord {
    std::vector<DeviceSettings> findRequests;  // every findValidDeviceSettings input
    u32 framesRun = 0;
    bool lastVsync = false;
    u32 iconWidth = 0, iconHeight = 0;  // the window's icon as last set (0: none)
};
HostRecord& record();

} // namespace platform::host
