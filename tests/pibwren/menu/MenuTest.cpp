/*
 * Tests Menu: direction keys that move the selection, pointer hover and clicks, the back button,
 * item texts taken from the string tables, menu images that are missing, and the standard item
 * builders that take their style from the configuration. The fixture builds menus from text-only
 * 50 × 20 buttons that it owns, then opens them and lets them settle, so each case starts from a
 * resting menu. MenuFixture's frame and pointAt feed input to the menu. Table-driven cases each
 * build a fresh Menu under SCOPED_TRACE.
 */
#include "pibwren/input/ActionFlag.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/resources/GlyphSets.h"
#include "qx/loc/LocStr.h"
#include "tests/pibwren/menu/MenuFixture.h"
#include "tools/formats/SheetFormat.h"

using namespace pibwren::menu;
using pibwren::menu::test::kHive;
using pibwren::menu::test::MenuFixture;
using qx::math::Point2;

namespace {

// A text-only button of 50 × 20 that rests at pos at once.
void setUpButton(MenuSprite& item, const Point2& pos) {
    MenuItemDesc desc;
    desc.kind = KIND_TEXT_ONLY;
    desc.x = pos.x;
    desc.y = pos.y;
    desc.isButton = true;
    desc.width = 50;
    desc.height = 20;
    desc.apply(item);
}

// The buttons vector outlives every menu a test builds, because the menu keeps only pointers to
// its items.
class MenuTest : public MenuFixture {
protected:
    // A menu of buttons at the positions, opened and settled.
    void build(Menu& menu, const std::vector<Point2>& positions, bool withBackButton = false) {
        // The menu keeps the addresses passed to addItem, so the vector is sized once here and
        // never grown after items are added.
        buttons = std::vector<MenuSprite>(positions.size());
        // Drops any pointers the menu still holds into the vector just replaced.
        menu.clearItems();
        for (size_t i = 0; i < positions.size(); ++i) {
            setUpButton(buttons[i], positions[i]);
            menu.addItem(&buttons[i]);
        }
        // The back button is added after the buttons, so it is not at any index of the buttons
        // vector.
        if (withBackButton)
            menu.addBackButton();
        menu.open();
        settle(menu);
        // This ASSERT only returns from build; the calling test still goes on and fails on its own
        // checks.
        ASSERT_TRUE(menu.isSettled());
    }
    // Gives -1 for the back button, for a null selection and for any item that is not one of the
    // buttons.
    s32 indexOf(const MenuSprite* item) const {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (&buttons[i] == item)
                return s32(i);
        return -1;
    }
    std::vector<MenuSprite> buttons;
};

} // namespace

// The layouts are chosen so that each way of finding an item is seen: the beam along the pressed
// direction, the half-plane when the beam is empty, wrapping across a row, and ties.
TEST_F(MenuTest, DirectionsFindTheNearestItemByBeamThenHalfPlane) {
    const std::vector<Point2> rowOfTwo = {{100, 100}, {300, 100}};
    const std::vector<Point2> rowOfThree = {{100, 100}, {300, 100}, {500, 100}};
    // Nothing below the top item; the item down and to the side is found by
    // the half-plane, the one up and to the side only by up.
    const std::vector<Point2> columnWithSide = {{100, 100}, {300, 300}, {600, 50}};
    // Two items at the same distance up-left and up-right of the first.
    const std::vector<Point2> tie = {{300, 300}, {100, 100}, {500, 100}};
    struct Case {
        const char* what;
        const std::vector<Point2>* layout;
        s32 from;
        u32 pressed;
        s32 expected;
    };
    // Right from the last of three items in a row wraps to the first, but a row of two never
    // wraps. When two directions are pressed together, up wins over right, right over down, and
    // left over both up and right. In the tie layout, items 1 and 2 both lie 200 to the side and
    // 200 up from (300, 300), so the earlier item, 1, is chosen.
    const Case cases[] = {
        {"two: right", &rowOfTwo, 0, pibwren::input::Right, 1},
        {"two: right at the end does not wrap", &rowOfTwo, 1, pibwren::input::Right, 1},
        {"two: left", &rowOfTwo, 1, pibwren::input::Left, 0},
        {"two: up finds nothing", &rowOfTwo, 0, pibwren::input::Up, 0},
        {"three: right wraps to the leftmost", &rowOfThree, 2, pibwren::input::Right, 0},
        {"three: left wraps to the rightmost", &rowOfThree, 0, pibwren::input::Left, 2},
        {"three: right", &rowOfThree, 1, pibwren::input::Right, 2},
        {"three: down finds nothing", &rowOfThree, 0, pibwren::input::Down, 0},
        {"column: down by the half-plane", &columnWithSide, 0, pibwren::input::Down, 1},
        {"column: up to the nearest corner", &columnWithSide, 1, pibwren::input::Up, 0},
        {"column: right by the half-plane", &columnWithSide, 0, pibwren::input::Right, 1},
        {"column: up before right", &columnWithSide, 0, pibwren::input::Up | pibwren::input::Right, 2},
        {"column: right before down", &columnWithSide, 2, pibwren::input::Right | pibwren::input::Down, 0},
        {"three: left before up", &rowOfThree, 1, pibwren::input::Left | pibwren::input::Up, 0},
        {"three: left before right", &rowOfThree, 1, pibwren::input::Left | pibwren::input::Right, 0},
        {"tie: the earlier item", &tie, 0, pibwren::input::Up, 1},
    };
    // A fresh menu for each case, so a selection left by one case cannot change the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu menu;
        build(menu, *c.layout);
        menu.select(&buttons[size_t(c.from)], false);
        frame(menu, c.pressed);
        // The menu's selected pointer and the item's own selected flag must agree.
        EXPECT_EQ(indexOf(menu.selected), c.expected);
        EXPECT_TRUE(buttons[size_t(c.expected)].selected);
    }
}

TEST_F(MenuTest, ThePointerSelectsAndClicksOnlyOnItems) {
    Menu menu;
    s32 activated = -1;
    // The back button sits at the top-left corner, near (15, 15) used below.
    build(menu, {{100, 100}, {300, 100}}, true);
    menu.registerCallback(&buttons[0], [&](MenuSprite*) { activated = 0; });
    menu.registerCallback(&buttons[1], [&](MenuSprite*) { activated = 1; });
    menu.registerCallback(&buttons[1], [&](MenuSprite*) { activated = 99; }); // the first handler stays
    EXPECT_EQ(menu.selected, &buttons[0]);

    // Hovering the back button takes the selection; leaving it gives it back.
    pointAt(15, 15);
    // Hovering the back button remembers the item selected before it in returnSelection, and
    // moving the pointer onto no item gives that selection back and clears returnSelection.
    frame(menu);
    EXPECT_EQ(menu.selected, menu.backButton);
    EXPECT_EQ(menu.returnSelection, &buttons[0]);
    pointAt(700, 600);
    frame(menu);
    EXPECT_EQ(menu.selected, &buttons[0]);
    EXPECT_EQ(menu.returnSelection, nullptr);

    // Beside the items a click does nothing; the action button acts on the selection.
    frame(menu, pibwren::input::Click);
    // A click with the pointer over no item changes nothing, while MenuAction then acts on the
    // selected item, button 0.
    EXPECT_EQ(activated, -1);
    frame(menu, pibwren::input::MenuAction);
    EXPECT_EQ(activated, 0);
    // (350, 120) is (300 + 50, 100 + 20): the edge is inside, so the click both selects and
    // activates the second button.
    pointAt(350, 120); // the bottom-right corner of the second item
    frame(menu, pibwren::input::Click);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(menu.selected, &buttons[1]);

    // The menu back button leaves through the back button's slide-out.
    frame(menu, pibwren::input::MenuBack);
    // MenuBack starts the closing slide at once, so the menu is no longer settled and nothing
    // stays selected.
    EXPECT_FALSE(menu.isSettled());
    EXPECT_EQ(menu.selected, nullptr);
    s32 frames = 0;
    // frame reports true while the menu is still open; the limit of 100 frames turns a close that
    // never ends into a failure instead of a hang.
    while (frame(menu) && frames < 100)
        ++frames;
    EXPECT_LT(frames, 100);
    EXPECT_TRUE(buttons[0].isHidden());
}

TEST_F(MenuTest, WithoutABackButtonOrAnItemToReturnTo) {
    // The menu back button does nothing in a menu without a back button.
    Menu plain;
    build(plain, {{100, 100}});
    // With no back button, MenuBack neither starts a close nor moves the selection.
    frame(plain, pibwren::input::MenuBack);
    EXPECT_TRUE(plain.isSettled());
    EXPECT_EQ(plain.selected, &buttons[0]);

    // Only the back button: leaving it leaves nothing selected.
    Menu onlyBack;
    // An empty list plus the back button: the menu opens with nothing selected.
    build(onlyBack, {}, true);
    EXPECT_EQ(onlyBack.selected, nullptr);
    pointAt(20, 20);
    frame(onlyBack);
    EXPECT_EQ(onlyBack.selected, onlyBack.backButton);
    pointAt(400, 400);
    frame(onlyBack);
    // With no item to return to, leaving the back button clears both the menu's selection and the
    // button's own flag.
    EXPECT_EQ(onlyBack.selected, nullptr);
    EXPECT_FALSE(onlyBack.backButton->selected);

    // A menu that was never opened reports itself closed at once.
    Menu never;
    MenuSprite item;
    setUpButton(item, {10, 10});
    never.addItem(&item);
    // A menu that was never opened reports from its first update that it is done.
    EXPECT_FALSE(never.update());
}

TEST_F(MenuTest, TextsComeFromTheSheetsAndAnErrorTextShowsTheKey) {
    ::tools::sheet::Sheet sheet;
    sheet.languages = {"en"};
    for (const auto& [key, text] : {std::pair<const char*, const char16_t*>{"MENU_YES", u"Yes"}, {"BROKEN", u"ERR"}}) {
        ::tools::sheet::Record record;
        // Records are looked up by the hash of the key, so the sheet stores hashes, not key
        // strings.
        record.hash = qx::loc::hashKey(key);
        record.texts = {text};
        sheet.records.push_back(record);
    }
    files->addFile("localization/menu.loc", ::tools::sheet::encode(sheet));
    // Freeing the tables first makes loadStringTable read the sheet just written, not one left by
    // an earlier test.
    pibwren::loc::freeStringTables();
    pibwren::loc::loadStringTable(pibwren::loc::TABLE_MENU);
    EXPECT_EQ(Menu::getText("MENU_YES", 0), u"Yes");
    // A record whose text is "ERR" shows its key followed by "!", which points to the broken entry
    // on screen.
    EXPECT_EQ(Menu::getText("BROKEN", 0), u"BROKEN!");
    EXPECT_EQ(Menu::getText("MISSING", 0), u"");
    // Sheet index 2 was never loaded, so the lookup gives an empty text rather than failing.
    EXPECT_EQ(Menu::getText("MENU_YES", 2), u""); // a sheet not loaded
    pibwren::loc::freeStringTables();
}

TEST_F(MenuTest, MissingMenuImagesCountAsSizeZero) {
    // With every image slot null, each size taken from an image counts as 0.
    freeMenuImages();
    // The header's x stays at the centre of the screen, and its y of 20 does not depend on the
    // image's height.
    EXPECT_EQ(Menu::getHeaderPosition(), Point2(SCREEN_W / 2, 20));
    Menu menu;
    const qx::math::PointRect back = menu.getBackButtonRect();
    // The back button keeps its position of (10, 12) with a width of 0.
    EXPECT_EQ(back.position, Point2(10, 12));
    EXPECT_EQ(back.width, 0);
    menu.addBackButton();
    MenuSprite button;
    // An empty text key gives the button no text.
    Menu::makeNormalButton({30, 40}, "", button, FROM_LEFT, 0, true);
    menu.addItem(&button);
    menu.open();
    settle(menu);
    ASSERT_TRUE(device->beginScene());
    null().clearDraws();
    menu.render();
    // A whole menu built on missing images renders without a single draw call.
    EXPECT_TRUE(null().draws().empty());
    device->endScene();
}

TEST_F(MenuTest, StandardItemsTakeTheirStyleFromTheConfiguration) {
    const std::string styles = R"(integer pib.menu.header.text_color.r = 250
string pib.menu.header.glyphset.large.glyphset = "largefont"
integer pib.menu.header.glyphset.large.text_offset.y = 6
integer pib.menu.text.label.text_color.r = 7
integer pib.menu.text.label.shadow_offset.y = 3
string pib.menu.normal_button.text_alignment.horizontal = "right"
string pib.menu.normal_button.text_alignment.vertical = "top"
integer pib.menu.normal_button.text_offset.x = 3
integer pib.menu.normal_button.text_offset.y = 4
string pib.menu.button_with_attachment.text_alignment.horizontal = "bottom"
string pib.menu.button_with_attachment.text_alignment.vertical = "left"
integer pib.menu.button_with_attachment.text_offset.x = 16
)";
    // The styles come after kHive, so they add to the base configuration that the fixture's
    // writeHive installs.
    writeHive(std::string(kHive) + styles);
    MenuSprite header;
    Menu::makeHeader("", header, FROM_TOP);
    // The header image is 200 wide in the fixture, so the header is centred at (SCREEN_W - 200) /
    // 2, 20 pixels from the top.
    EXPECT_EQ(Point2(header.menuX, header.menuY), Point2((SCREEN_W - 200) / 2, 20));
    EXPECT_EQ(header.glyphSet, pibwren::resources::GLYPH_SMALLHEADER); // the screen is not taller than 900
    EXPECT_EQ(header.textOffset, Point2(0, 4));
    EXPECT_EQ(header.textColors[ITEM_NORMAL].r, 250);
    EXPECT_FALSE(header.isButton);
    // On a taller screen (here: a lower threshold) the header takes the large glyph set.
    std::string lower = std::string(kHive) + styles;
    // "than = 900" is 10 characters long, so only the threshold's value is swapped; kHive must
    // contain that text, or find gives npos and replace throws.
    lower.replace(lower.find("than = 900"), 10, "than = 600");
    writeHive(lower);
    // layoutHeader re-reads the configuration for an existing header, so a changed screen or
    // threshold reaches it without building it again.
    Menu::layoutHeader(header);
    EXPECT_EQ(header.glyphSet, pibwren::resources::GLYPH_LARGEFONT);
    // The large glyph set brings the offset of 6 set for it, while the colour of 250 for the
    // header is kept.
    EXPECT_EQ(header.textOffset, Point2(0, 6));
    EXPECT_EQ(header.textColors[ITEM_NORMAL].r, 250);

    MenuSprite label;
    // The label takes the fixed size of 120 × 30 instead of measuring its text, and the given
    // right alignment.
    Menu::makeLabel({120, 30}, "", label, {5, 6}, qx::engine::glyph::ALIGN_RIGHT, FROM_LEFT);
    EXPECT_TRUE(label.fixedSize);
    EXPECT_EQ(label.getWidth(), 120);
    EXPECT_EQ(label.horizontalAlignment, qx::engine::glyph::ALIGN_RIGHT);
    // Only the horizontal alignment is passed in, so the vertical alignment stays at the top.
    EXPECT_EQ(label.verticalAlignment, qx::engine::glyph::ALIGN_TOP);
    EXPECT_EQ(label.textColors[ITEM_NORMAL].r, 7);
    EXPECT_EQ(label.shadowOffsets[ITEM_NORMAL], Point2(0, 3));
    EXPECT_FALSE(label.isButton);

    MenuSprite normal, attached;
    // The last argument false builds the button disabled, as getStateIndex shows below.
    Menu::makeNormalButton({30, 40}, "", normal, FROM_RIGHT, 0, false);
    Menu::makeButtonWithAttachment({30, 80}, "", attached, FROM_RIGHT, 0, true);
    EXPECT_TRUE(normal.isButton && attached.isButton);
    // A normal button takes the width of the generic button's cell, not the width of its text.
    EXPECT_EQ(normal.getWidth(), 100);
    EXPECT_EQ(normal.getStateIndex(), ITEM_DISABLED);
    EXPECT_EQ(normal.glyphSet, pibwren::resources::GLYPH_FONT);
    EXPECT_EQ(normal.horizontalAlignment, qx::engine::glyph::ALIGN_RIGHT);
    EXPECT_EQ(normal.verticalAlignment, qx::engine::glyph::ALIGN_TOP);
    EXPECT_EQ(normal.textOffset, Point2(3, 4));
    // Names of the other axis leave the centred alignment.
    EXPECT_EQ(attached.horizontalAlignment, qx::engine::glyph::ALIGN_CENTER);
    EXPECT_EQ(attached.verticalAlignment, qx::engine::glyph::ALIGN_CENTER);
    EXPECT_EQ(attached.textOffset, Point2(16, 0));

    // A menu's own sheets: one that does not load stays empty.
    pibwren::sprites::SpriteSheet header2, missing;
    // A name with no image in the configuration leaves its sheet empty, and a null target in the
    // map is skipped.
    std::map<std::string, pibwren::sprites::SpriteSheet*> sheets = {
        {"header", &header2}, {"nothing", &missing}, {"unset", nullptr}};
    Menu::loadImageSheets(sheets);
    // The header sheet gets the header image's width of 200.
    EXPECT_EQ(header2.frameWidth, 200);
    EXPECT_FALSE(missing.texture);
}
