/*
 * Checks the yes/no confirmation menu on the shared menu fixture. The tests cover the fixed place
 * of its two stacked buttons, and up/down selection that stops at either end instead of wrapping.
 * They also check that back does nothing and that an answer state stays until the owner clears it.
 * The fixture installs a block glyph set as the small header font used for the question.
 */
#include "pibwren/input/ActionFlag.h"
#include "pibwren/menu/ConfirmationMenu.h"
#include "pibwren/resources/GlyphSets.h"
#include "tests/pibwren/menu/MenuFixture.h"

using namespace pibwren::menu;
using pibwren::menu::test::MenuFixture;
namespace input = pibwren::input;

namespace {

// The header draws with the small header glyph set.
class ConfirmationMenuTest : public MenuFixture {
protected:
    // The glyph slot is filled after the base setup, because blocks() comes from the base fixture.
    void SetUp() override {
        MenuFixture::SetUp();
        font = blocks();
        pibwren::resources::glyphSets[pibwren::resources::GLYPH_SMALLHEADER] = font.get();
    }
    // The slot is cleared before the font is freed, so the global table never points at a freed
    // set.
    void TearDown() override {
        pibwren::resources::glyphSets[pibwren::resources::GLYPH_SMALLHEADER] = nullptr;
        font.reset();
        MenuFixture::TearDown();
    }
    std::unique_ptr<qx::engine::glyph::GlyphSet> font;
};

} // namespace

TEST_F(ConfirmationMenuTest, NoIsSelectedFirstAndTheTwoButtonsNeverWrap) {
    ConfirmationMenu menu;
    EXPECT_EQ(menu.state, ConfirmationMenu::NOT_SHOWN);
    // Stacked in the middle of the screen, one spacing apart.
    EXPECT_EQ(menu.yesButton.menuX, (SCREEN_W - 100) / 2);
    // Two buttons one spacing apart make a block of 30 plus one button height of 20, centred
    // vertically.
    EXPECT_EQ(menu.yesButton.menuY, (SCREEN_H - 20 - 30) / 2);
    EXPECT_EQ(menu.noButton.menuY, menu.yesButton.menuY + 30);
    EXPECT_EQ(menu.items, (std::vector<MenuSprite*>{&menu.yesButton, &menu.noButton}));

    menu.show(u"really?");
    EXPECT_EQ(menu.state, ConfirmationMenu::OPEN);
    // show selects No at once, and settling keeps it, so an accidental action answers no.
    EXPECT_EQ(menu.selected, &menu.noButton);
    settle(menu);
    EXPECT_EQ(menu.selected, &menu.noButton);

    struct Case {
        MenuSprite* from;
        u32 pressed;
        MenuSprite* expected;
    };
    // Up from Yes and Down from No leave the selection alone: the two buttons never wrap.
    const Case cases[] = {
        {&menu.yesButton, input::Up, &menu.yesButton},
        {&menu.noButton, input::Down, &menu.noButton},
        {&menu.yesButton, input::Down, &menu.noButton},
        {&menu.noButton, input::Up, &menu.yesButton},
    };
    for (const Case& c : cases) {
        menu.select(c.from, false);
        frame(menu, c.pressed);
        EXPECT_EQ(menu.selected, c.expected);
        // A frame with no flags releases the press, so that the next case starts from a fresh
        // press.
        frame(menu);
    }
    // No back button: the menu back button does nothing.
    frame(menu, input::MenuBack);
    EXPECT_TRUE(menu.isSettled());
    // No back button is set, which is why back changes nothing.
    EXPECT_EQ(menu.backButton, nullptr);
}

TEST_F(ConfirmationMenuTest, TheAnswerStaysUntilTheOwnerResetsIt) {
    ConfirmationMenu menu;
    menu.show(u"quit?");
    EXPECT_EQ(menu.title.lines[0], u"quit?");
    settle(menu);
    // Rendering draws the title and clears textDirty.
    menu.render();
    EXPECT_FALSE(menu.title.textDirty);
    frame(menu, input::MenuAction); // "no" at once
    s32 frames = 0;
    // The frames counter carries over into the second wait, so the two answers together get at
    // most 200 frames.
    while (frame(menu) && frames < 100)
        ++frames;
    EXPECT_EQ(menu.state, ConfirmationMenu::ANSWERED_NO);
    frame(menu);
    // Further frames leave the answer in place.
    EXPECT_EQ(menu.state, ConfirmationMenu::ANSWERED_NO);

    menu.state = ConfirmationMenu::NOT_SHOWN; // the owner acted on it
    menu.show(u"quit?");                       // the same question is not drawn again
    EXPECT_FALSE(menu.title.textDirty);
    EXPECT_EQ(menu.state, ConfirmationMenu::OPEN);
    settle(menu);
    menu.select(&menu.yesButton, false);
    frame(menu, input::MenuAction);
    while (frame(menu) && frames < 200)
        ++frames;
    EXPECT_EQ(menu.state, ConfirmationMenu::ANSWERED_YES);
    // A different question marks the title for redraw, unlike the repeated one above.
    menu.show(u"erase?");
    EXPECT_TRUE(menu.title.textDirty);
}
