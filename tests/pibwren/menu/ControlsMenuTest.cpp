// The controls menu headless: key names from the shipped menu sheet, key
// messages sent through the window's handler chain the way the main menu
// forwards them while a key is awaited, and the menu stepped one frame at a
// time with scripted input.
#include <fstream>
#include <sstream>

#include "pibwren/input/ActionFlag.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/input/InputDevices.h"
#include "pibwren/menu/ControlsMenu.h"
#include "pibwren/menu/PibMenu.h"
#include "platform/host/Messages.h"
#include "platform/host/Window.h"
#include "platform/input/VirtualKeys.h"
#include "qx/input/KeyBindings.h"
#include "qx/loc/LocStr.h"
#include "qx/input/KeyboardController.h"
#include "tests/pibwren/menu/MenuFixture.h"
#include "tests/support/Files.h"

using namespace pibwren::menu;
using platform::host::Window;
namespace input = pibwren::input;
namespace host = platform::host;
namespace vk = platform::input;

namespace {

const std::string kControlsData = std::string(QX_BINARY_DIR) + "/data/";

// The menu whose capture the handler feeds (as the main menu's handler does).
ControlsMenu* g_capturing = nullptr;
host::MessageHandler g_next = nullptr;

s64 forwardKeys(Window* window, u32 message, u64 wParam, s64 lParam) {
    if (g_capturing && g_capturing->isCapturing()) {
        bool handled = false;
        const s32 result = g_capturing->handleKeyMessage(message, u32(wParam), handled);
        if (handled)
            return result;
    }
    return host::callMessageHandler(g_next, window, message, wParam, lParam);
}

const qx::input::KeyBindings kDefaults = {
    {"up", {'W', vk::VK_UP}}, {"left", {'A'}},     {"down", {'S'}},  {"right", {'D'}},
    {"use", {vk::VK_SPACE}},  {"next", {'E'}},     {"previous", {'Q'}},
    {"item1", {'1'}},         {"menu_left", {'A'}}, // outside the rows, shares left's key
};

class ControlsMenuTest : public test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        files->addFile("localization/menu.loc", qx::test::readFileBytes(kControlsData + "localization/menu.loc"));
        pibwren::loc::loadStringTable(pibwren::loc::TABLE_MENU);
        window = host::createHeadlessWindow(SCREEN_W, SCREEN_H);
        ASSERT_TRUE(qx::input::KeyboardController::install(window));
        g_next = host::setMessageHandler(window, &forwardKeys);
        ControlsMenu::setKeyHandlerInstalled(true);
        controller->defaultKeyboardBindings = kDefaults;
        qx::input::setKeyBindings("keyboard", kDefaults);
    }
    void TearDown() override {
        g_capturing = nullptr;
        ControlsMenu::setKeyHandlerInstalled(false);
        host::setMessageHandler(window, g_next);
        qx::input::KeyboardController::uninstall();
        host::destroyWindow(window);
        qx::input::setKeyBindings("keyboard", {});
        pibwren::loc::freeStringTables();
        MenuFixture::TearDown();
    }
    void key(u32 code, u32 message = host::WM_KEYDOWN) { host::sendMessage(window, message, code, 0); }
    // A frame: the keyboard takes the messages sent since the last one.
    bool step(ControlsMenu& menu, u32 flags = 0) {
        qx::input::KeyboardController::update();
        script->flags = flags;
        controller->update();
        return menu.update(); // the controls menu's own step, not only the base's
    }
    void settle(ControlsMenu& menu) {
        for (s32 n = 0; n < 200 && step(menu) && !menu.isSettled(); ++n) {
        }
    }
    ControlsMenu& shown() {
        menu = std::make_unique<ControlsMenu>();
        g_capturing = menu.get();
        menu->show();
        settle(*menu);
        return *menu;
    }
    static std::u16string text(const char* key) { return Menu::getText(key, pibwren::loc::TABLE_MENU); }
    const std::vector<u8>& bound(const char* action) { return qx::input::getKeyBindings("keyboard").at(action); }

    Window* window = nullptr;
    std::unique_ptr<ControlsMenu> menu;
};

} // namespace

TEST_F(ControlsMenuTest, KeyNames) {
    const struct {
        u32 code;
        const char* key; // a menu-sheet text, or null for the literal name
        std::u16string name;
    } cases[] = {
        {vk::VK_TAB, "KEY_TAB", {}},
        {vk::VK_RETURN, "KEY_ENTER", {}},
        {vk::VK_LEFT, "KEY_LEFT", {}},
        {vk::VK_DELETE, "KEY_DELETE", {}},
        {vk::VK_MULTIPLY, "KEY_NUM_ASTERISK", {}},
        {vk::VK_DIVIDE, "KEY_SLASH", {}},       // the pad's slash has the slash's text
        {vk::VK_OEM_PLUS, "KEY_NUM_PLUS", {}},  // the =/+ key reads as the pad's plus
        {vk::VK_OEM_PERIOD, "KEY_PERIOD", {}},
        {vk::VK_OEM_7, "KEY_QUOTE", {}},
        {vk::VK_OEM_1, "KEY_SEMICOLON", {}},
        {vk::VK_OEM_4, "KEY_OPEN_BRACKET", {}},
        {vk::VK_OEM_5, "KEY_BACKSLASH", {}},
        {vk::VK_OEM_6, "KEY_CLOSE_BRACKET", {}},
        {vk::VK_OEM_3, "KEY_GRAVE", {}},
        {'A', nullptr, u"A"},
        {'Z', nullptr, u"Z"},
        {'0', nullptr, u"0"},
        {'9', nullptr, u"9"},
        {vk::VK_OEM_2, nullptr, u"/"},
        {0x65, nullptr, u"Keypad 5"},
        {vk::VK_BACK, nullptr, u"Backspace"},
        {0, "KEY_NONE", {}},
        {0xFF, "KEY_NONE", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::u16string expected = c.key ? text(c.key) : c.name;
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ControlsMenu::getKeyName(c.code), expected);
    }
}

TEST_F(ControlsMenuTest, BindableKeys) {
    for (u32 code : {u32(vk::VK_TAB), u32(vk::VK_RETURN), u32(vk::VK_SHIFT), u32(vk::VK_SPACE), u32(vk::VK_LEFT),
                     u32('0'), u32('Z'), 0x60u, 0x6Fu, u32(vk::VK_OEM_1), u32(vk::VK_OEM_7)})
        EXPECT_TRUE(ControlsMenu::isBindableKey(code)) << code;
    for (u32 code : {u32(vk::VK_MENU), u32(vk::VK_ESCAPE), u32(vk::VK_F1), u32(vk::VK_F12), u32(vk::VK_LWIN),
                     u32(vk::VK_NUMLOCK), u32(vk::VK_SCROLL), u32(vk::VK_BACK)})
        EXPECT_FALSE(ControlsMenu::isBindableKey(code)) << code;
}

TEST_F(ControlsMenuTest, ARebindTakesTheKeyFromTheOtherRowsOnly) {
    ControlsMenu& m = shown();
    // A row shows the last key of its list.
    EXPECT_EQ(m.keyButtons[0].lines[0], text("KEY_UP"));

    ControlsMenu::rebindKey(3, 'A'); // left's key to right
    EXPECT_EQ(bound("right"), std::vector<u8>{'A'});
    EXPECT_TRUE(bound("left").empty());
    EXPECT_EQ(bound("menu_left"), std::vector<u8>{'A'}) << "an action outside the rows keeps a shared key";
    ControlsMenu::rebindKey(0, 'X');
    EXPECT_EQ(bound("up"), std::vector<u8>{'X'});
    // A row missing from the bindings is added.
    ControlsMenu::rebindKey(13, 'Y');
    EXPECT_EQ(bound("item6"), std::vector<u8>{'Y'});
    EXPECT_EQ(ControlsMenu::getRowActionName(14), nullptr);

    m.refreshKeyLabels();
    EXPECT_EQ(m.keyButtons[1].lines[0], text("KEY_NONE"));
    EXPECT_EQ(m.keyButtons[3].lines[0], u"A");
    EXPECT_EQ(m.keyButtons[5].lines[0], text("KEY_NONE")); // scroll_modifier_dir is not bound at all
}

// The level screen's tip names the key that uses the item, as the controls
// menu names it, and follows a rebind.
TEST_F(ControlsMenuTest, TheLevelScreensTipNamesTheKeyBoundToUse) {
    const std::u16string tip = text("LEVELMENU_CONTROLS_TIP");
    const size_t slot = tip.find(u"$VAR1$");
    ASSERT_NE(slot, std::u16string::npos) << "the shipped tip leaves room for the key";
    auto withKey = [&](const std::u16string& name) { return std::u16string(tip).replace(slot, 6, name); };
    EXPECT_EQ(PibMenu::getControlsTipText(), withKey(text("KEY_SPACE")));
    ControlsMenu::rebindKey(4, 'U');
    EXPECT_EQ(PibMenu::getControlsTipText(), withKey(u"U"));
    qx::input::setKeyBindings("keyboard", {});
    EXPECT_EQ(PibMenu::getControlsTipText(), withKey(text("KEY_NONE")));

    // With the mouse buttons swapped the tip names the other buttons.
    controller->addDevice(std::make_shared<input::MouseInput>(true, false));
    const std::u16string swapped = text("LEVELMENU_CONTROLS_TIP_SWAPPED");
    ASSERT_NE(swapped.find(u"$VAR1$"), std::u16string::npos);
    EXPECT_EQ(PibMenu::getControlsTipText(), std::u16string(swapped).replace(swapped.find(u"$VAR1$"), 6, text("KEY_NONE")));
}

// The tip says what the buttons do in play: the click that walks (the right
// one when swapped), and the middle button or the key bound to use for the
// item (the right button drags the view), in each language.
TEST_F(ControlsMenuTest, TheLevelScreensTipSaysWhatTheButtonsDo) {
    const struct {
        const char* language;
        bool swapped;
        std::u16string tip;
    } cases[] = {
        {"en", false, u"Click where Pib should go. The middle button or Space uses the item."},
        {"en", true, u"Right-click where Pib should go. The middle button or Space uses the item."},
        {"de", false, u"Klicke, wohin Pib gehen soll. Die mittlere Maustaste oder Leertaste benutzt den Gegenstand."},
        {"de", true,
         u"Rechtsklicke, wohin Pib gehen soll. Die mittlere Maustaste oder Leertaste benutzt den Gegenstand."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.swapped ? " swapped" : ""));
        pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage(c.language);
        controller->devices.clear();
        controller->addDevice(std::make_shared<input::MouseInput>(c.swapped, false));
        EXPECT_EQ(PibMenu::getControlsTipText(), c.tip);
    }
    pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage("en");
}

TEST_F(ControlsMenuTest, CapturingThroughTheHandlerChain) {
    ControlsMenu& m = shown();
    ASSERT_EQ(m.selected, &m.keyButtons[0]);
    m.select(&m.keyButtons[2], false);
    step(m, input::MenuAction);
    ASSERT_TRUE(m.isCapturing());
    EXPECT_EQ(m.captureRow, 2);
    EXPECT_EQ(m.keyButtons[2].lines[0], u"...");
    EXPECT_FALSE(m.backButton->visible);
    EXPECT_FALSE(m.resetButton.enabled);
    EXPECT_FALSE(m.keyButtons[0].enabled);
    EXPECT_TRUE(m.keyButtons[2].enabled);

    // Frozen: neither back nor a direction does anything.
    step(m, input::MenuBack | input::Down);
    EXPECT_TRUE(m.isCapturing());
    EXPECT_EQ(m.selected, &m.keyButtons[2]);

    // A function key is ignored, and the keyboard never sees the messages.
    key(vk::VK_F4);
    key(vk::VK_F4, host::WM_KEYUP);
    EXPECT_TRUE(m.isCapturing());
    key('K');
    EXPECT_FALSE(m.isCapturing());
    qx::input::KeyboardController::update();
    EXPECT_FALSE(qx::input::KeyboardController::getKeyState('K').down);
    EXPECT_EQ(bound("down"), std::vector<u8>{'K'});
    EXPECT_EQ(m.keyButtons[2].lines[0], u"K");
    EXPECT_TRUE(m.backButton->visible);
    EXPECT_TRUE(m.resetButton.enabled);
    EXPECT_TRUE(m.keyButtons[0].enabled);
    key('K', host::WM_KEYUP);

    // Escape cancels: the old label comes back and nothing is bound.
    step(m, input::MenuAction);
    ASSERT_TRUE(m.isCapturing());
    key(vk::VK_ESCAPE);
    EXPECT_FALSE(m.isCapturing());
    EXPECT_EQ(bound("down"), std::vector<u8>{'K'});
    EXPECT_EQ(m.keyButtons[2].lines[0], u"K");
    EXPECT_TRUE(m.backButton->visible);
    step(m);

    // Reset brings the default keys back.
    m.select(&m.resetButton, false);
    step(m, input::MenuAction);
    EXPECT_EQ(bound("down"), std::vector<u8>{'S'});
    EXPECT_EQ(m.keyButtons[2].lines[0], u"S");
}

TEST_F(ControlsMenuTest, AKeyButtonStartsNoCaptureWithoutAHandler) {
    ControlsMenu::setKeyHandlerInstalled(false);
    ControlsMenu& m = shown();
    step(m, input::MenuAction);
    EXPECT_FALSE(m.isCapturing());
    EXPECT_EQ(m.keyButtons[0].lines[0], text("KEY_UP"));
    // The menu still answers: back leaves it.
    step(m, input::MenuBack);
    settle(m);
    EXPECT_EQ(m.state, ControlsMenu::CLOSED_BY_BACK);
}

TEST_F(ControlsMenuTest, TabsCycleAndTheMenuReopensWhereItWasLeft) {
    ControlsMenu& m = shown();
    auto tabKey = [&](bool shift) {
        if (shift)
            key(vk::VK_SHIFT);
        key(vk::VK_TAB);
        step(m);
        key(vk::VK_TAB, host::WM_KEYUP);
        if (shift)
            key(vk::VK_SHIFT, host::WM_KEYUP);
        step(m);
    };
    const struct {
        bool shift;
        u32 flags; // or the next/previous buttons
        s32 tab;
    } cases[] = {
        {false, 0, ControlsMenu::TAB_MOUSE},         {false, 0, ControlsMenu::TAB_JOYPAD},
        {false, 0, ControlsMenu::TAB_KEYBOARD},      {true, 0, ControlsMenu::TAB_JOYPAD},
        {true, 0, ControlsMenu::TAB_MOUSE},          {false, input::Next, ControlsMenu::TAB_JOYPAD},
        {false, input::Previous, ControlsMenu::TAB_MOUSE},
    };
    for (const auto& c : cases) {
        if (c.flags) {
            step(m, c.flags);
            step(m);
        } else {
            tabKey(c.shift);
        }
        EXPECT_EQ(m.currentTab, c.tab);
        EXPECT_FALSE(m.tabs[size_t(c.tab)].enabled) << "the shown tab cannot be chosen";
        EXPECT_EQ(m.mouseImage.visible, c.tab == ControlsMenu::TAB_MOUSE);
        EXPECT_EQ(m.keyButtons[0].visible, c.tab == ControlsMenu::TAB_KEYBOARD);
    }
    // Not while the menu action button is held.
    step(m, input::MenuAction | input::Next);
    EXPECT_EQ(m.currentTab, ControlsMenu::TAB_MOUSE);
    step(m);

    // A key button activated on another tab starts nothing.
    m.onKeyButton(&m.keyButtons[0]);
    EXPECT_FALSE(m.isCapturing());

    // Back to the keyboard: the key last selected there is selected again.
    step(m, input::Previous);
    step(m);
    m.select(&m.keyButtons[7], false);
    step(m, input::Next);
    step(m);
    step(m, input::Previous);
    step(m);
    EXPECT_EQ(m.selected, &m.keyButtons[7]);

    // Reopened after back on the same tab and key.
    step(m, input::Next);
    step(m);
    step(m, input::MenuBack);
    settle(m);
    ASSERT_EQ(m.state, ControlsMenu::CLOSED_BY_BACK);
    m.state = ControlsMenu::CLOSED;
    m.show();
    settle(m);
    EXPECT_EQ(m.currentTab, ControlsMenu::TAB_MOUSE);
    step(m, input::Previous);
    step(m);
    EXPECT_EQ(m.selected, &m.keyButtons[7]);
}
