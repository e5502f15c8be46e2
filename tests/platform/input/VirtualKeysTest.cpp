/*
 * Pins the scancode-to-virtual-key table that keyTable exposes, entry by entry. It also checks
 * virtualKeyFromEvent, which takes letters from the layout's keycode and other keys from their
 * position. The first test builds the expected map from runs (letters, digits, function keys,
 * keypad digits) plus named keys. It then requires the table to hold each scancode once, only
 * expected ones, and exactly as many as expected.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <map>
#include <set>

#include "platform/input/VirtualKeys.h"

using namespace platform::input;

// Key codes are stored in saves and binding files: every entry is pinned.
TEST(VirtualKeys, EveryTableEntryHasItsWindowsCode) {
    // Maps each scancode to the virtual-key code it must have.
    std::map<s32, u8> expected;
    // Letters and digits use their upper-case ASCII character as the code.
    for (int i = 0; i < 26; ++i) expected[SDL_SCANCODE_A + i] = u8('A' + i);
    for (int i = 0; i < 9; ++i) expected[SDL_SCANCODE_1 + i] = u8('1' + i);
    // SDL numbers the digit keys 1 to 9 and then 0, so 0 is set separately.
    expected[SDL_SCANCODE_0] = '0';
    // F1 to F12 are 112 to 123, and F13 to F24 continue at 124 to 135.
    for (int i = 0; i < 12; ++i) expected[SDL_SCANCODE_F1 + i] = u8(112 + i);
    for (int i = 0; i < 12; ++i) expected[SDL_SCANCODE_F13 + i] = u8(124 + i);
    // Keypad 1 to 9 are 0x61 to 0x69; keypad 0 (96) is among the named keys.
    for (int i = 0; i < 9; ++i) expected[SDL_SCANCODE_KP_1 + i] = u8(0x61 + i);
    // Some codes are shared: both Shifts 16, both Ctrls 17, both Alts 18, Return and keypad Enter
    // 13, backslash and non-US hash 220, keypad comma and separator 108.
    const std::pair<s32, u8> named[] = {
        {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_BACKSPACE, 8},
        {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_SPACE, 32},
        {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
        {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
        {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
        {SDL_SCANCODE_NONUSHASH, 220}, {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
        {SDL_SCANCODE_NONUSBACKSLASH, 226},
        {SDL_SCANCODE_CAPSLOCK, 20}, {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_SCROLLLOCK, 145},
        {SDL_SCANCODE_PAUSE, 19}, {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_HOME, 36},
        {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_END, 35},
        {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_UP, 38},
        {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_MULTIPLY, 106},
        {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_COMMA, 108},
        {SDL_SCANCODE_SEPARATOR, 108}, {SDL_SCANCODE_CLEAR, 12},
        {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_EXECUTE, 43}, {SDL_SCANCODE_HELP, 47},
        {SDL_SCANCODE_SELECT, 41}, {SDL_SCANCODE_SLEEP, 95},
        {SDL_SCANCODE_LSHIFT, 16}, {SDL_SCANCODE_RSHIFT, 16}, {SDL_SCANCODE_LCTRL, 17},
        {SDL_SCANCODE_RCTRL, 17}, {SDL_SCANCODE_LALT, 18}, {SDL_SCANCODE_RALT, 18},
        {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92},
        {SDL_SCANCODE_MUTE, 173}, {SDL_SCANCODE_VOLUMEDOWN, 174}, {SDL_SCANCODE_VOLUMEUP, 175},
        {SDL_SCANCODE_AUDIONEXT, 176}, {SDL_SCANCODE_AUDIOPREV, 177}, {SDL_SCANCODE_AUDIOSTOP, 178},
        {SDL_SCANCODE_AUDIOPLAY, 179},
        {SDL_SCANCODE_AC_BACK, 166}, {SDL_SCANCODE_AC_FORWARD, 167}, {SDL_SCANCODE_AC_REFRESH, 168},
        {SDL_SCANCODE_AC_STOP, 169}, {SDL_SCANCODE_AC_SEARCH, 170}, {SDL_SCANCODE_AC_HOME, 172},
    };
    for (auto [sc, vk] : named) expected[sc] = vk;

    s32 count = 0;
    const KeyMapping* table = keyTable(&count);
    std::set<s32> seen;
    for (s32 i = 0; i < count; ++i) {
        // A scancode may appear only once, even where its code is shared.
        EXPECT_TRUE(seen.insert(table[i].scancode).second) << "scancode twice: " << table[i].scancode;
        auto it = expected.find(table[i].scancode);
        // Stops at an unexpected scancode, since there is nothing to compare it with.
        ASSERT_NE(it, expected.end()) << "unexpected scancode " << table[i].scancode;
        EXPECT_EQ(table[i].virtualKey, it->second) << SDL_GetScancodeName(SDL_Scancode(table[i].scancode));
    }
    // With no duplicates and none unexpected, equal size means every expected scancode is present.
    EXPECT_EQ(size_t(count), expected.size());
    for (auto [sc, vk] : expected) EXPECT_EQ(virtualKeyFromScancode(sc), vk) << sc;
    // A scancode outside the table gives VK_NONE.
    EXPECT_EQ(virtualKeyFromScancode(SDL_SCANCODE_UNKNOWN), VK_NONE);
}

TEST(VirtualKeys, LettersFollowTheLayout) {
    // On a French layout the key at the US 'Q' position types 'a'.
    EXPECT_EQ(virtualKeyFromEvent(SDL_SCANCODE_Q, SDLK_a), 'A');
    EXPECT_EQ(virtualKeyFromEvent(SDL_SCANCODE_Q, SDLK_q), 'Q');
    // Everything else follows the position.
    EXPECT_EQ(virtualKeyFromEvent(SDL_SCANCODE_1, SDLK_AMPERSAND), '1');
    // A letter keycode wins even at a non-letter position: the semicolon key typing m gives 'M'.
    EXPECT_EQ(virtualKeyFromEvent(SDL_SCANCODE_SEMICOLON, SDLK_m), 'M');
}
