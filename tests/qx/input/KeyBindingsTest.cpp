/*
 * Tests the mapping from key names to codes per controller kind, and the loading of an XML
 * bindings file from an in-memory data file system into the process-wide table. Each kind holds a
 * map from action name to a list of codes, and loading appends to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/input/KeyBindings.h"

using namespace qx;
using qx::input::KeyBindings;

namespace {

class KeyBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Files added here are what loadKeyBindings finds under the given path.
        files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
        // The table is process-wide: start every test from empty kinds.
        for (const char* kind : {"keyboard", "mouse", ""})
            input::setKeyBindings(kind, KeyBindings());
    }
    void TearDown() override { files.reset(); }

    // Writes the text under one fixed path and returns the loader's result.
    bool load(const std::string& text) {
        files->addFile("input/keybindings.xml", text);
        return input::loadKeyBindings("input/keybindings.xml");
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
};

// Only the keyboard kind knows any names, and the controller name is compared case-sensitively.
// Single letters are matched in either case and map to the uppercase character, digits keep their
// character, VK_ names must be uppercase, and unknown or empty names give 0.
TEST(KeyCodeTest, Names) {
    struct Case {
        const char* controller;
        const char* code;
        u8 value;
    } cases[] = {
        {"keyboard", "w", 87},        {"keyboard", "W", 87},          {"keyboard", "VK_OEM_2", 191},
        {"keyboard", "vk_space", 0},  {"keyboard", "VK_SPACE", 32},   {"keyboard", "VK_BACK", 8},
        {"keyboard", "VK_OEM_7", 222}, {"keyboard", "VK_DELETE", 46}, {"keyboard", "", 0},
        {"keyboard", "1", '1'},       {"keyboard", "VK_F1", 0},       {"mouse", "w", 0},
        {"Keyboard", "w", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input::parseKeyCode(c.controller, c.code), c.value) << c.controller << " " << c.code;
}

// Duplicate keys are kept in order, and codes that do not resolve are stored as 0 rather than
// dropped.
TEST_F(KeyBindingsTest, LoadsActionsAndKeys) {
    ASSERT_TRUE(load(R"(<?xml version="1.0"?>
<keybindings>
  <action name="jump">
    <key controller="keyboard" code="w"/>
    <key controller="keyboard" code="VK_SPACE"/>
    <key controller="keyboard" code="w"/>
    <key controller="mouse" code="left"/>
  </action>
  <action name="menu">
    <key controller="keyboard" code="vk_escape"/>
  </action>
</keybindings>)"));
    const KeyBindings& keyboard = input::getKeyBindings("keyboard");
    EXPECT_EQ(keyboard.at("jump"), (std::vector<u8>{87, 32, 87}));
    EXPECT_EQ(keyboard.at("menu"), (std::vector<u8>{0}));
    EXPECT_EQ(input::getKeyBindings("mouse").at("jump"), (std::vector<u8>{0}));
    // A kind that was never loaded reads as an empty table.
    EXPECT_TRUE(input::getKeyBindings("pad").empty());

    // Loading again adds every key once more.
    ASSERT_TRUE(load("<keybindings><action name='menu'><key controller='keyboard' code='VK_ESCAPE'/>"
                     "</action></keybindings>"));
    // The first load's 0 is followed by 27 from the second load.
    EXPECT_EQ(input::getKeyBindings("keyboard").at("menu"), (std::vector<u8>{0, 27}));
}

TEST_F(KeyBindingsTest, BadFilesChangeNothing) {
    // A root element in the wrong case, an unclosed action and empty text all fail.
    for (const char* text : {"<KeyBindings><action name='a'><key controller='keyboard' code='a'/></action></KeyBindings>",
                             "<keybindings><action name='a'><key controller='keyboard' code='a'/></keybindings>",
                             ""}) {
        EXPECT_FALSE(load(text)) << text;
    }
    EXPECT_FALSE(input::loadKeyBindings("input/missing.xml"));
    EXPECT_TRUE(input::getKeyBindings("keyboard").empty());
    // A well-formed root that has no action elements succeeds and adds nothing.
    EXPECT_TRUE(load("<keybindings><other/></keybindings>"));
    EXPECT_TRUE(input::getKeyBindings("keyboard").empty());
}

TEST_F(KeyBindingsTest, SetReplacesAKind) {
    ASSERT_TRUE(load("<keybindings><action name='left'><key controller='keyboard' code='VK_LEFT'/>"
                     "<key controller='mouse' code='x'/></action></keybindings>"));
    KeyBindings mine;
    mine["left"] = {'A'};
    // Replaces the loaded keyboard table as a whole; the mouse entry from the load is untouched.
    input::setKeyBindings("keyboard", mine);
    EXPECT_EQ(input::getKeyBindings("keyboard"), mine);
    EXPECT_EQ(input::getKeyBindings("mouse").size(), 1u);
}

} // namespace
