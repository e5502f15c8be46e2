/*
 * Turns the main window's keyboard messages into per-frame Button states and, while a text-entry
 * callback is set, into edits of a UTF-16 string. install puts windowProc in front of the window's
 * previous handler and keeps that handler, so messages left unhandled still reach it. windowProc
 * only records key levels in raw and taps in wentDown; update, called once a frame, turns them
 * into the keys Buttons and clears wentDown. While text entry is active, key messages are not
 * recorded and characters go to the callback instead. All state is file-static and shared by the
 * static methods.
 */
#include "qx/input/KeyboardController.h"

#include "platform/host/Messages.h"
#include "platform/host/Window.h"
#include "qx/app/Application.h"

namespace qx::input {

using namespace platform::host;

namespace {

Window* installedWindow = nullptr;
MessageHandler replaced = nullptr;
// The level of each virtual key as the messages last left it, 1 for down; only update reads it.
std::array<u8, 256> raw{};
// Keys that went down since the last update: a tap released before the
// next frame still counts as one press.
std::array<u8, 256> wentDown{};
// The Buttons handed to callers; they change only in update.
std::array<Button, 256> keys{};

KeyboardController::TextEntryCallback textCallback = nullptr;
s32 textUserValue = 0;
std::u16string text;
s32 confirmChar = 13;
s32 cancelChar = 27;

constexpr u8 VK_RETURN = 13;
constexpr u8 VK_SPACE = 32;
constexpr u8 VK_F4 = 115;

void clearRaw() {
    raw.fill(0);
    wentDown.fill(0);
}

} // namespace

bool KeyboardController::install(Window* window) {
    if (installedWindow || !window) return false;
    installedWindow = window;
    // Fresh state for each install, so nothing held under an earlier window carries over.
    clearRaw();
    for (Button& b : keys) b.reset();
    // A window with no handler to chain to is refused before anything is swapped.
    if (!getMessageHandler(window)) {
        installedWindow = nullptr;
        return false;
    }
    // Kept so uninstall can restore it and windowProc can pass on every message it does not
    // consume.
    replaced = setMessageHandler(window, &KeyboardController::windowProc);
    if (!replaced) {
        installedWindow = nullptr;
        return false;
    }
    return true;
}

void KeyboardController::uninstall() {
    if (installedWindow && replaced) setMessageHandler(installedWindow, replaced);
    installedWindow = nullptr;
    replaced = nullptr;
}

void KeyboardController::update() {
    if (!installedWindow) return;
    // A tap within one frame: key-down sets raw and wentDown, key-up clears raw, and update(false,
    // true) still reads as pressed; the next update reads released.
    for (size_t i = 0; i < keys.size(); ++i) keys[i].update(raw[i] != 0, wentDown[i] != 0);
    wentDown.fill(0);
}

Button& KeyboardController::getKeyState(u8 virtualKey) { return keys[virtualKey]; }

std::array<Button, 256>& KeyboardController::getState(s32) { return keys; }

bool KeyboardController::isConnected(s32 controllerIndex) { return controllerIndex == 0 && installedWindow; }

bool KeyboardController::isInstalled() { return installedWindow != nullptr; }

bool KeyboardController::isAnyKeyDown() {
    for (const Button& b : keys)
        if (b.down) return true;
    return false;
}

void KeyboardController::resetKeys() { clearRaw(); }

bool KeyboardController::beginTextEntry(TextEntryCallback callback, s32 userValue,
                                        const std::u16string& initialText, s32 confirm, s32 cancel) {
    if (!installedWindow || !callback) return false;
    textCallback = callback;
    textUserValue = userValue;
    text = initialText;
    confirmChar = confirm;
    cancelChar = cancel;
    // Keys held at this point would otherwise stay down, because key messages are not recorded
    // during entry.
    clearRaw();
    return true;
}

void KeyboardController::endTextEntry() {
    textCallback = nullptr;
    textUserValue = 0;
    text.clear();
    confirmChar = 13;
    cancelChar = 27;
}

bool KeyboardController::isTextEntryActive() { return textCallback != nullptr; }

const std::u16string& KeyboardController::getText() { return text; }

s64 KeyboardController::windowProc(Window* window, u32 message, u64 wParam, s64 lParam) {
    const bool textEntry = textCallback != nullptr;
    switch (message) {
    case WM_ACTIVATE:
        // Keys held when focus goes would never see their key-up, so all levels are dropped.
        if (loWord(wParam) == WA_INACTIVE) clearRaw();
        break;
    case WM_ACTIVATEAPP:
        if (wParam == 0) clearRaw();
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        if (textEntry) break;
        const u8 key = u8(wParam & 0xFF);
        const u8 down = (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) ? 1 : 0;
        // Auto-repeat key-downs arrive while raw is already 1, so they are not counted as new
        // presses.
        if (down && !raw[key]) wentDown[key] = 1;
        raw[key] = down;
        // Plain key messages are consumed here; only system key-downs go on to the checks below.
        if (message != WM_SYSKEYDOWN) return 0;
        // Alt+Enter and Alt+F4 keep their system meaning.
        if (key == VK_RETURN || key == VK_F4) break;
        if (key == VK_SPACE) {
            // Alt+Space would open the system menu; swallow it, and in a
            // window release every key (the menu would have taken them).
            app::Application* app = app::Application::getInstance();
            if (!(app && app->isFullscreen())) clearRaw();
        }
        return 0;
    }
    case WM_CHAR: {
        if (!textEntry) break;
        const s32 c = s32(wParam & 0xFFFF);
        // Copy the callback: it may end the entry while it runs.
        TextEntryCallback callback = textCallback;
        if (c == confirmChar) {
            if (callback(textUserValue, text, TEXT_CONFIRM)) endTextEntry();
        } else if (c == cancelChar) {
            if (callback(textUserValue, text, TEXT_CANCEL)) endTextEntry();
        } else if (c == 8) {
            if (!text.empty()) text.pop_back();
            callback(textUserValue, text, TEXT_REMOVED);
        } else {
            text.push_back(char16_t(c));
            const size_t size = text.size();
            // The character is taken back only while the entry is still running and the callback
            // left the length unchanged, so a callback that ended the entry or edited the text
            // itself keeps its result.
            if (!callback(textUserValue, text, TEXT_ADDED) && textCallback && text.size() == size)
                text.pop_back();
        }
        return 0;
    }
    default: break;
    }
    // Messages not consumed above, key messages during text entry among them, go to the previous
    // handler.
    return callMessageHandler(replaced, window, message, wParam, lParam);
}

} // namespace qx::input
