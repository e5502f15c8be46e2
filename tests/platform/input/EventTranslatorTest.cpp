/*
 * Checks translateEvent, which turns one SDL event into zero or more window messages appended to a
 * vector. Keys become key or system-key messages carrying virtual-key codes. Text input becomes
 * UTF-16 character messages, but only while text entry is on. Mouse motion, buttons and the wheel
 * become mouse messages, and window events become activation, size, move, show and close messages.
 * The helpers build a key event from its fields and collect the messages of a single translation.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/host/Messages.h"
#include "platform/input/EventTranslator.h"

using namespace platform::input;
using namespace platform::host;

namespace {

// Builds a key event as SDL reports it: state mirrors down, and repeat marks an auto-repeated
// press.
SDL_Event keyEvent(bool down, SDL_Scancode sc, SDL_Keycode sym, u16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// text says whether text entry is active; each call returns a fresh vector.
std::vector<WindowMessage> translate(const SDL_Event& e, bool text = false) {
    std::vector<WindowMessage> out;
    translateEvent(e, text, out);
    return out;
}

} // namespace

TEST(EventTranslator, KeysBecomeKeyMessages) {
    auto down = translate(keyEvent(true, SDL_SCANCODE_LEFT, SDLK_LEFT));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].message, WM_KEYDOWN);
    // 37 is the left arrow's virtual-key code, as the key table also pins it.
    EXPECT_EQ(down[0].wParam, 37u);
    // Bit 30 of lParam is clear on a first press and set on an auto-repeat, as the next check
    // shows.
    EXPECT_EQ(down[0].lParam & (1 << 30), 0);

    auto repeat = translate(keyEvent(true, SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, true));
    EXPECT_NE(repeat[0].lParam & (1 << 30), 0);

    auto up = translate(keyEvent(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].message, WM_KEYUP);
    // Left Shift gives the shared Shift code 16, not a side-specific one.
    EXPECT_EQ(up[0].wParam, 16u);

    // Alt and its combinations and F10 are system keys; Ctrl+Alt (AltGr) is not.
    struct Case { SDL_Scancode sc; SDL_Keycode sym; u16 mod; u32 message; u64 vk; };
    const Case cases[] = {
        {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, WM_SYSKEYDOWN, 18},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LALT, WM_SYSKEYDOWN, 32},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, WM_SYSKEYDOWN, 13},
        {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, WM_SYSKEYDOWN, 121},
        {SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_LCTRL, WM_KEYDOWN, 'Q'},
    };
    for (const Case& c : cases) {
        auto m = translate(keyEvent(true, c.sc, c.sym, c.mod));
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].message, c.message) << c.vk;
        EXPECT_EQ(m[0].wParam, c.vk);
    }
    // An unknown key produces no message at all.
    EXPECT_TRUE(translate(keyEvent(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN)).empty());
}

TEST(EventTranslator, TextEntryGivesCharacterMessages) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "a\xC3\xA9\xF0\x9F\x98\x80", sizeof(text.text.text));
    auto chars = translate(text, true);
    // Each character is one WM_CHAR in UTF-16 with lParam 1; the four-byte character becomes a
    // surrogate pair, 0xD83D then 0xDE00.
    const std::vector<WindowMessage> expected = {
        {WM_CHAR, 'a', 1}, {WM_CHAR, 0xE9, 1}, {WM_CHAR, 0xD83D, 1}, {WM_CHAR, 0xDE00, 1}};
    EXPECT_EQ(chars, expected);
    // Without text entry the same event gives nothing.
    EXPECT_TRUE(translate(text, false).empty());

    // Backspace, Tab, Return and Escape give their characters during text entry.
    const std::pair<SDL_Scancode, u64> controls[] = {{SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},
                                                     {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}};
    for (auto [sc, c] : controls) {
        auto m = translate(keyEvent(true, sc, SDL_GetKeyFromScancode(sc)), true);
        // During text entry the key message comes first and the character second; without text
        // entry only the key message is produced.
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[1], (WindowMessage{WM_CHAR, c, 1}));
        EXPECT_EQ(translate(keyEvent(true, sc, SDL_GetKeyFromScancode(sc)), false).size(), 1u);
    }
}

TEST(EventTranslator, MouseAndWindowEvents) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = -3;
    motion.motion.state = SDL_BUTTON_LMASK;
    auto m = translate(motion);
    // Motion first sets the cursor, with the hit-test value HTCLIENT in lParam's low word, then
    // moves, with held buttons in wParam.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_SETCURSOR);
    EXPECT_EQ(loWord(u64(m[0].lParam)), HTCLIENT);
    EXPECT_EQ(m[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(pointParamX(m[1].lParam), 100);
    // y of -3 checks that the packed coordinate keeps its sign.
    EXPECT_EQ(pointParamY(m[1].lParam), -3);
    EXPECT_TRUE(m[1].wParam & MK_LBUTTON);

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.clicks = 1;
    EXPECT_EQ(translate(button)[0].message, WM_RBUTTONDOWN);
    button.button.clicks = 2;
    // clicks of 2 turns the press into a double-click message, while the release below stays
    // WM_RBUTTONUP.
    EXPECT_EQ(translate(button)[0].message, WM_RBUTTONDBLCLK);
    button.type = SDL_MOUSEBUTTONUP;
    EXPECT_EQ(translate(button)[0].message, WM_RBUTTONUP);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.preciseY = -2.0f;
    auto w = translate(wheel);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].message, WM_MOUSEWHEEL);
    // The wheel delta is a signed 16-bit value in wParam's high word: y of -2 gives -240, that is
    // 120 per notch.
    EXPECT_EQ(s16(u16(hiWord(w[0].wParam))), -240);

    // The first message's wParam where it tells what happened to the window.
    struct Case { u8 event; std::vector<u32> messages; s64 firstWParam = -1; };
    // firstWParam of -1 leaves the first message's wParam unchecked.
    const Case cases[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, {WM_ACTIVATE, WM_ACTIVATEAPP}},
        {SDL_WINDOWEVENT_FOCUS_GAINED, {WM_ACTIVATEAPP, WM_ACTIVATE}},
        {SDL_WINDOWEVENT_LEAVE, {WM_MOUSELEAVE}},
        {SDL_WINDOWEVENT_CLOSE, {WM_CLOSE}},
        {SDL_WINDOWEVENT_SIZE_CHANGED, {WM_SIZE}, s64(SIZE_RESTORED)},
        {SDL_WINDOWEVENT_MOVED, {WM_MOVE}},
        {SDL_WINDOWEVENT_MINIMIZED, {WM_SIZE}, s64(SIZE_MINIMIZED)},
        {SDL_WINDOWEVENT_RESTORED, {WM_SIZE}, s64(SIZE_RESTORED)},
        {SDL_WINDOWEVENT_MAXIMIZED, {WM_SIZE}, s64(SIZE_MAXIMIZED)},
        {SDL_WINDOWEVENT_HIDDEN, {WM_SHOWWINDOW}, 0},
        {SDL_WINDOWEVENT_SHOWN, {WM_SHOWWINDOW}, 1},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.event;
        auto out = translate(e);
        // Both count and order count: losing focus deactivates the window before the application,
        // and gaining focus activates the application first.
        ASSERT_EQ(out.size(), c.messages.size()) << int(c.event);
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].message, c.messages[i]) << int(c.event);
        if (c.firstWParam >= 0) {
            EXPECT_EQ(out[0].wParam, u64(c.firstWParam)) << int(c.event);
        }
    }
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    auto out = translate(lost);
    // On focus loss WM_ACTIVATE carries WA_INACTIVE and WM_ACTIVATEAPP carries 0.
    EXPECT_EQ(out[0].wParam, WA_INACTIVE);
    EXPECT_EQ(out[1].wParam, 0u);
}
