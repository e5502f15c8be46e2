// The main menu as the player meets it: the game flow with the game's own
// set-up on the null back ends, a headless main window whose handler chain
// carries scripted key, character and mouse messages, and a small data
// folder in memory (configuration, panel and level-button images, texts,
// one level of the forest).
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/GameServices.h"
#include "pibwren/levels/LevelID.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/menu/PibMenu.h"
#include "pibwren/online/Network.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/SaveIO.h"
#include "pibwren/resources/GlyphSets.h"
#include "platform/audio/Device.h"
#include "platform/host/Host.h"
#include "platform/host/Messages.h"
#include "platform/input/VirtualKeys.h"
#include "platform/online/Online.h"
#include "qx/input/KeyboardController.h"
#include "qx/loc/LocStr.h"
#include "qx/str/Utf.h"
#include "qx/input/MouseController.h"
#include "tests/pibwren/menu/MenuFixture.h"
#include "tests/support/ForwardingFileSystem.h"
#include "tools/formats/SheetFormat.h"
#include "tools/level/LevelFile.h"

using namespace pibwren::menu;
using pibwren::levels::LevelID;
using pibwren::levels::LEVEL_BONUS;
using pibwren::levels::LEVEL_STANDARD;
using pibwren::main::GameFlow;
namespace host = platform::host;
namespace progress = pibwren::progress;
using namespace platform::input;

namespace {

// Reads a whole file from the source tree in binary mode, so its bytes reach the in-memory data
// files unchanged.
std::string readSource(const std::string& path) {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fast menu: slides of 3 frames, fades of 5, a short pan.
constexpr const char* kMenuHive = R"(integer pib.menu.transition_fade_speed = 51
integer pib.menu.fadeout_speed = 51
integer pib.menu.max_profile_name_pixel_width = 100000
integer pib.menu.normal_button.text_margin = 10
real pib.menu.camera.target_y = -800.0
real pib.menu.camera.ease_distance = 100.0
real pib.menu.camera.acceleration = 1.5
real pib.menu.camera.min_speed = 20.0
string pib.menu.text_screen.glyphset = "smallfont"
integer pib.menu.text_screen.available_width = 180
integer pib.menu.level_menu.buttons.spacing.x = 8
integer pib.menu.level_menu.buttons.spacing.y = 8
integer pib.menu.level_menu.buttons.width = 32
integer pib.menu.level_menu.buttons.height = 32
integer pib.menu.level_menu.buttons.top_offset = 40
string pib.menu.level_menu.buttons.text.glyphset = "badgefont"
integer pib.menu.level_menu.buttons.overlay.offset.x = 2
integer pib.menu.level_menu.buttons.overlay.offset.y = 3
string pib.menu.more_games_url = "https://example.org/more-games"
string pib.menu.community_url = "https://example.org/community"
string pib.progress.bonus.forestfalls.available_from.world = "forestfalls"
integer pib.progress.bonus.forestfalls.available_from.level = 1
)";

// One menu image: the texture is made from it and its three configuration lines (filename, width
// and height) are written in SetUp.
struct PanelImage {
    const char* name;
    s32 width, height, columns;
};
// Images with 3 columns carry one cell for each button state; the others have a single cell.
constexpr PanelImage kPanels[] = {
    {"text_panel", 200, 120, 1},   {"square_button", 24, 24, 3}, {"level_panel", 500, 300, 1},
    {"tab", 80, 20, 3},            {"locked", 16, 16, 1},        {"solved", 16, 16, 1},
    {"wildcard", 16, 16, 1},       {"level_locked", 8, 8, 1},    {"level_solved", 8, 8, 1},
    {"level_wildcard", 8, 8, 1},   {"special_locked", 12, 12, 1}, {"edit", 10, 10, 1},
    {"edit_disabled", 10, 10, 1},  {"off", 10, 10, 1},           {"off_disabled", 10, 10, 1},
    {"more_games", 60, 40, 3},
};

// The options of the texts in order, a later line of an option replacing an earlier one.
std::string mergeHive(const std::string& text) {
    // Keeps each option at the place where its name first appears, holding the text of its last
    // line. For "integer a = 1", "integer b = 2", "integer a = 3" the result is "integer a = 3"
    // then "integer b = 2".
    std::vector<std::string> order;
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string type, name;
        // Lines with fewer than two words, such as empty lines, are dropped.
        if (!(words >> type >> name))
            continue;
        // Lines are matched by name alone, so a later line also replaces an earlier one of a
        // different type.
        if (!lines.count(name))
            order.push_back(name);
        lines[name] = line;
    }
    std::string merged;
    for (const std::string& name : order)
        merged += lines[name] + "\n";
    return merged;
}

std::u16string lines(s32 count) {
    std::u16string text;
    for (s32 i = 1; i <= count; ++i) {
        if (i > 1)
            text += u'\n';
        text += u"line " + qx::str::utf8ToUtf16(std::to_string(i));
    }
    return text;
}

// The saves in memory behind a file system whose reads of one file fail, as
// on a failing disk.
class RefusingReads : public qx::test::ForwardingFileSystem {
public:
    // Every call it does not override goes straight on to the memory file system.
    RefusingReads(std::shared_ptr<qx::fs::MemoryFileSystem> inner, std::string refused)
        : ForwardingFileSystem(std::move(inner)), refused_(std::move(refused)) {}

    // A read of the refused path fails without reaching the inner system; writes to that path, and
    // every other path, pass through.
    bool open(const qx::fs::FilePtr& f, const std::string& p, s32 m) override {
        return !(m == qx::fs::MODE_READ && p == refused_) && inner_->open(f, p, m);
    }
    // Each failure reports EIO, as a read error on a real disk would.
    s32 getLastError() override { return EIO; }

private:
    std::string refused_;
};

// Drives the whole game flow on the null back ends, with a headless window that gets scripted key,
// character and mouse messages, so the menu is tested as the player reaches it.
class PibMenuTest : public pibwren::menu::test::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // Saves live in memory, so profiles written by one test never reach the next.
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        // The audio back end in use is remembered so TearDown can put it back after the null one
        // is used here.
        previousAudio = platform::audio::getBackend();
        platform::audio::setBackend(platform::audio::Backend::Null);
        std::string config;
        // Each panel becomes a PNG of one row of cells plus its three configuration lines.
        for (const PanelImage& p : kPanels) {
            addImage(std::string("textures/menu/") + p.name + ".png",
                     "sheet " + std::to_string(p.width) + " " + std::to_string(p.height) + " " +
                         std::to_string(p.columns) + " 1\n");
            config += std::string("string pib.menu.images.") + p.name + ".filename = \"menu/" + p.name + ".png\"\n";
            config += std::string("integer pib.menu.images.") + p.name + ".width = " + std::to_string(p.width) + "\n";
            config += std::string("integer pib.menu.images.") + p.name + ".height = " + std::to_string(p.height) + "\n";
        }
        // Sources come later as they override more: kMenuHive over kHive, the image lines over
        // both, and extraHive over everything; mergeHive keeps only the last line of each option.
        writeHive(mergeHive(std::string(pibwren::menu::test::kHive) + kMenuHive + config + extraHive));
        const std::string buttons = "textures/menu/forestfalls/levelbuttons/forestfalls/";
        // Twelve level button images for each of the three tabs, 36 in all, each with three state
        // cells.
        for (const char* tab : {"normal", "hard", "bonus"})
            for (s32 k = 1; k <= 12; ++k)
                addImage(buttons + tab + "/" + std::to_string(k) + ".png", "sheet 32 32 3 1\n");
        addImage(buttons + "unused_slot.png", "sheet 32 32 1 1\n");
        // The keybindings are the real ones from the source tree, so the scripted keys map to menu
        // actions as in the game.
        files->addFile("input/keybindings.xml", readSource("data/input/keybindings.xml"));
        // Level 1 has title and text keys, level 2 has none, and bonus level 3 has only a text.
        files->addFile("localization/leveltext.xml",
                       std::string("<leveltext><world name=\"forestfalls\">"
                                   "<level number=\"1\" title=\"T1\" text=\"TEXT1\"/><level number=\"2\"/>"
                                   "<bonus><level number=\"3\" text=\"LEVEL_BONUS_3_TEXT\"/></bonus>"
                                   "</world></leveltext>"));
        // Sheets are written in two languages with the same text, so the texts do not depend on
        // the language chosen.
        addSheet("menu", {{"MAINMENU_WELCOME", u"Welcome, $VAR1$!"},
                          {"MAINMENU_WELCOME_NO_NAME", u"Welcome!"},
                          {"EMPTY_PROFILE", u"Empty"},
                          {"PROFILE_NAME_UNREADABLE", u"Name unreadable"},
                          {"TEXT_LOCKED", u"Locked."},
                          {"BONUS_UNLOCK", u"Open."},
                          {"BONUS_UNLOCK_MEMBERS", u"Waiting for members."}});
        addSheet("helptext", {{"T1", u"First steps"},
                              {"TEXT1", lines(30)},
                              {"LEVEL_BONUS_3_TEXT", u"Join the group."},
                              {"LEVEL_EDITOR", u"Build levels."}});
        ::tools::level::LevelFile level;
        std::string error;
        // A tiny level of 2 × 1 with a hero, written below at the path of levels 1 and 2 of the
        // first world, so they can be started.
        ASSERT_TRUE(::tools::level::parseText("piblevel\nsize 2 1\nobject hero 1 0\n", level, error)) << error;
        // The first two levels of the forest, compressed as shipped.
        for (s32 number : {1, 2})
            files->addFile(pibwren::levels::getLevelPath(LevelID(1, number, LEVEL_STANDARD, "")) + ".piblevel",
                           ::tools::level::pack(::tools::level::encode(level)));

        // The headless host makes a window with no display; its client area is set to the menu's
        // screen size.
        host::HostOptions options;
        options.headless = true;
        host::configure(options);
        ASSERT_EQ(host::init(false, false, nullptr, false), host::S_OK);
        ASSERT_EQ(host::createWindow(u"menu", false), host::S_OK);
        host::setHeadlessClientArea(host::getHWND(), 0, 0, SCREEN_W, SCREEN_H);
        // The controllers are installed on that window, so messages sent to it reach the game's
        // mouse and keyboard.
        qx::input::MouseController::install(host::getHWND(), false);
        qx::input::KeyboardController::install(host::getHWND());
    }

    // TearDown undoes SetUp in reverse order and may run more than once, since some tests call
    // TearDown and SetUp themselves.
    void TearDown() override {
        // The glyph slot is put back first, before anything that could read it goes away.
        if (swappedSlot)
            *swappedSlot = swappedGlyphs;
        swappedSlot = nullptr;
        // The flow is destroyed before host::shutdown, because the menu's destructor restores the
        // window's message handler.
        flow.reset();
        blockGlyphs.reset();
        saves.reset();
        qx::input::KeyboardController::uninstall();
        qx::input::MouseController::uninstall();
        host::shutdown(0);
        host::configure(host::HostOptions{});
        platform::audio::setBackend(previousAudio);
        // savedOutside is the value PibMenu::outside had when the fixture was built, so hooks
        // replaced by a test do not leak into the next one.
        PibMenu::outside = savedOutside;
        MenuFixture::TearDown();
    }

    void addSheet(const std::string& name, const std::vector<std::pair<std::string, std::u16string>>& texts) {
        ::tools::sheet::Sheet sheet;
        // Each record carries its text once for each language, in the order of the languages.
        sheet.languages = {"en", "de"};
        for (const auto& [key, text] : texts)
            sheet.records.push_back({qx::loc::hashKey(key), {text, text}});
        files->addFile("localization/" + name + ".loc", ::tools::sheet::encode(sheet));
    }

    // The game flow as the program makes it, with the keyboard and the mouse;
    // named profiles in the slots given before the menu is entered.
    void startGame(const std::vector<std::u16string>& profiles = {}, const std::function<void()>& prepare = {}) {
        // A fresh flow is made on each call; the previous one must already be reset, or be
        // replaced here.
        flow = std::make_unique<GameFlow>(false, LevelID());
        ASSERT_TRUE(flow->init(0));
        flow->inputController.addDevice(std::make_shared<pibwren::input::MouseInput>(false, false));
        flow->inputController.addDevice(std::make_shared<pibwren::input::KeyboardInput>());
        flow->createCameras();
        // Profiles are written after init but before the first frame, so the menu entry finds
        // them.
        for (size_t k = 0; k < profiles.size(); ++k) {
            progress::ProfileRecord record;
            record.name = profiles[k];
            progress::setProfileRecord(s32(k), record);
        }
        // prepare runs at the same point, for progress a test wants in place before the menu
        // opens.
        if (prepare)
            prepare();
        // The pointer belongs to the flow and dangles once the flow is reset, until the next
        // startGame.
        menu = flow->menu.get();
        frames(1); // the menu entry
        ASSERT_EQ(flow->getState(), GameFlow::STATE_MENU);
        settle();
    }

    // Each frame polls both controllers, then updates by one sixtieth of a second and renders, as
    // a frame of the game does.
    void frames(s32 n) {
        for (s32 i = 0; i < n; ++i) {
            qx::input::MouseController::update();
            qx::input::KeyboardController::update();
            flow->update(1.0f / 60.0f);
            flow->render();
        }
    }
    // Frames until the menu rests (no slide, no change pending) or has left the menu state.
    void settle(s32 limit = 300) {
        // Stops once the flow leaves the menu state, or once the menu is settled, its transition
        // phase is not 1 and its fade alpha is 0. After limit frames it returns anyway, so callers
        // check the screen themselves.
        for (s32 i = 0; i < limit; ++i) {
            if (flow->getState() != GameFlow::STATE_MENU ||
                (menu->isSettled() && menu->transitionPhase != 1 && menu->fadeAlpha == 0))
                return;
            frames(1);
        }
    }
    // The message goes to the window's current handler chain, as one from the system would.
    s64 send(u32 message, u64 wParam, s64 lParam = 0) {
        return host::sendMessage(host::getHWND(), message, wParam, lParam);
    }
    // A key tapped between two frames, with the character it types; the
    // tap reads as released in the frame after.
    void key(u8 vk, char16_t c = 0) {
        // The typed character is sent between key down and key up, in the order a keyboard
        // produces them.
        send(host::WM_KEYDOWN, vk);
        if (c)
            send(host::WM_CHAR, c);
        send(host::WM_KEYUP, vk);
        // Two frames: the first sees the key down and the second sees it released.
        frames(2);
    }
    // A key tap followed by waiting for the menu to rest, for steps that change the screen.
    void press(u8 vk, char16_t c = 0) {
        key(vk, c);
        settle();
    }
    // Only character messages are sent, with no key presses, so just the name entry's text
    // handling sees them.
    void type(const std::u16string& text) {
        for (char16_t c : text)
            send(host::WM_CHAR, c);
        frames(1);
    }
    // The pointer is moved first and given a frame of its own, so hovering selects the item before
    // the button goes down.
    void clickAt(s32 x, s32 y, bool right = false) {
        const s64 at = host::makePointParam(x, y);
        send(host::WM_MOUSEMOVE, 0, at);
        frames(1);
        // Down and up come in the same frame, each with the right button flag and position.
        send(right ? host::WM_RBUTTONDOWN : host::WM_LBUTTONDOWN, right ? host::MK_RBUTTON : host::MK_LBUTTON, at);
        send(right ? host::WM_RBUTTONUP : host::WM_LBUTTONUP, 0, at);
        frames(1);
        settle();
    }
    // Clicks the centre of the item's rectangle: an item at (100, 100) that is 50 × 20 is clicked
    // at (125, 110).
    void clickOn(MenuSprite& item) {
        const qx::math::PointRect r = item.getRect();
        clickAt(r.position.x + r.width / 2, r.position.y + r.height / 2);
    }
    // The glyph set `id` becomes the blocks font (letters 6 pixels apart) until
    // the test ends; only after the game has loaded its own.
    const qx::engine::glyph::GlyphSet* useBlocks(s32 id) {
        // The old set is remembered in swappedGlyphs, and TearDown puts it back into the slot.
        blockGlyphs = GlyphTest::blocks();
        swappedSlot = &pibwren::resources::glyphSets[size_t(id)];
        swappedGlyphs = *swappedSlot;
        *swappedSlot = blockGlyphs.get();
        return blockGlyphs.get();
    }
    s32 screen() const { return menu->screen; }
    std::vector<std::u16string> blockLines() const {
        return std::vector<std::u16string>(menu->textBlock.lines.begin(), menu->textBlock.lines.end());
    }
    // Buttons are stored tab after tab, TAB_SLOTS to a tab, so tab 1, button k is at TAB_SLOTS +
    // k.
    MenuSprite& levelButton(s32 tab, s32 k) { return menu->levelButtons[size_t(tab * PibMenu::TAB_SLOTS + k)]; }

    // Appended last to the hive, so its lines override; tests set it between a TearDown and a
    // SetUp.
    std::string extraHive;
    std::unique_ptr<qx::engine::glyph::GlyphSet> blockGlyphs;
    qx::engine::glyph::GlyphSet** swappedSlot = nullptr;
    qx::engine::glyph::GlyphSet* swappedGlyphs = nullptr;
    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
    platform::audio::Backend previousAudio = platform::audio::Backend::Sdl;
    // Copied when the fixture is built, before any test replaces the hooks.
    PibMenu::Outside savedOutside = PibMenu::outside;
    std::unique_ptr<GameFlow> flow;
    PibMenu* menu = nullptr;
};

} // namespace

// One profile makes the main menu the entry screen, and several make the profile screen the entry
// screen.
TEST_F(PibMenuTest, EntryOpensTheMainMenuForOneProfileAndTheProfileScreenForSeveral) {
    startGame();
    EXPECT_EQ(screen(), SCREEN_MAIN) << "the first start makes one profile";
    EXPECT_EQ(menu->selected, &menu->startButton);
    EXPECT_EQ(menu->mainTitle.lines[0], u"Welcome, Pibwren!");
    // Destroying the flow here lets the next startGame build a new one on the same saves.
    flow.reset();

    // With two profiles saved the menu asks which one to use, and no profile is current yet.
    startGame({u"Ann", u"Bo"});
    EXPECT_EQ(screen(), SCREEN_PROFILES);
    EXPECT_EQ(progress::getCurrentProfileIndex(), progress::NO_PROFILE);
    ASSERT_TRUE(menu->backButton);
    // The back button exists, but stays hidden while there is no profile to go back to.
    EXPECT_FALSE(menu->backButton->visible);
    EXPECT_EQ(menu->profileButtons[1].lines[0], u"Bo");
    // Slot 3 has no profile: its plate shows the "Empty" text and its edit button is disabled.
    EXPECT_EQ(menu->profileButtons[3].lines[0], u"Empty");
    EXPECT_FALSE(menu->editButtons[3].enabled);
    // Back without a profile only bleeps.
    press(VK_ESCAPE);
    EXPECT_EQ(screen(), SCREEN_PROFILES);
}

TEST_F(PibMenuTest, ANewNameWithALetterOutsideTheBmpBecomesTheCurrentProfile) {
    startGame({u"Ann", u"Bo"});
    // At most four presses of Down, so a selection that never reaches slot 2 fails below instead
    // of looping.
    for (s32 k = 0; k < 4 && menu->selected != &menu->profileButtons[2]; ++k)
        press(VK_DOWN);
    ASSERT_EQ(menu->selected, &menu->profileButtons[2]);
    // Return opens the entry and types nothing; the next frame still ignores keys.
    press(VK_RETURN, 13);
    ASSERT_TRUE(menu->editing);
    EXPECT_EQ(menu->editName, u"");
    type(u"\b");                                     // backspace on an empty name
    // The two units form a single surrogate pair, and the "x" after it is a plain letter.
    type(u"Zo\u00eb\xD83D\xDE00x");                  // a pair, then a letter
    EXPECT_EQ(menu->editName, u"Zo\u00eb\xD83D\xDE00x");
    type(u"\b\b");                                   // the x, then the whole pair
    EXPECT_EQ(menu->editName, u"Zo\u00eb");
    type(u"\xD83D\xDE00");
    press(VK_RETURN, 13);
    EXPECT_FALSE(menu->editing);
    EXPECT_EQ(progress::getCurrentProfileIndex(), 2);
    EXPECT_EQ(progress::getProfileRecord(2).name, u"Zo\u00eb\xD83D\xDE00");
    EXPECT_EQ(screen(), SCREEN_MAIN);
    EXPECT_EQ(menu->mainTitle.lines[0], u"Welcome, Zo\u00eb\xD83D\xDE00!");

    // Renaming: escape gives the old name back.
    ASSERT_EQ(menu->selected, &menu->profilesButton) << "back from the profiles";
    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_PROFILES);
    // The entry is started directly on slot 0, and one frame passes so the first frame's ignored
    // keys are over.
    menu->startNameEntry(0);
    frames(1);
    // Two backspaces remove "nn" from "Ann", leaving "A", and "xyz" is typed after it.
    type(u"\b\bxyz");
    // Only the first four units are compared, because a caret may follow the name.
    EXPECT_EQ(menu->profileButtons[0].lines[0].substr(0, 4), u"Axyz");
    // The escape character cancels the entry and brings back the stored name.
    type(u"\x1b");
    EXPECT_FALSE(menu->editing);
    EXPECT_EQ(menu->profileButtons[0].lines[0], u"Ann");
    EXPECT_EQ(progress::getProfileRecord(0).name, u"Ann");
}

// A name wider than its plate shows its end while it is typed and its start
// once it is kept; either part fits between the plate's ends.
TEST_F(PibMenuTest, ALongNameStaysBetweenThePlatesEnds) {
    startGame({u"Ann", u"Bo"});
    const MenuSprite& button = menu->profileButtons[2];
    // The blocks font is installed after startGame, so the game's own glyph loading does not
    // replace it.
    const qx::engine::glyph::GlyphSet* glyphs = useBlocks(button.glyphSet);
    // The room is the plate's width less the text margin of 10 set in kMenuHive on each side.
    const s32 room = button.getWidth() - 2 * 10;
    ASSERT_TRUE(menu->startNameEntry(2));
    frames(1);
    const std::u16string name = u"abcdefghijklmnopqrstuvwxyz";
    ASSERT_GT(glyphs->getStringPixelWidth(name), room) << "the name must be too wide for the plate";
    type(name);
    ASSERT_EQ(menu->editName, name);
    // Two samples 20 frames apart; the text is checked whether or not a caret '|' is at its end.
    for (s32 blink = 0; blink < 2; ++blink) {
        const std::u16string shown = button.lines[0];
        EXPECT_LE(glyphs->getStringPixelWidth(shown), room);
        ASSERT_FALSE(shown.empty());
        // A trailing '|' is taken as the caret and stripped before comparing with the name.
        const std::u16string text = shown.back() == u'|' ? shown.substr(0, shown.size() - 1) : shown;
        EXPECT_TRUE(name.ends_with(text)) << "the caret's end shows";
        frames(20); // the caret blinks
    }
    press(VK_RETURN, 13);
    EXPECT_EQ(progress::getProfileRecord(2).name, name);
    // After the name is kept, Return on the selected profiles button goes back to the profile
    // screen, where the stored name is shown.
    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_PROFILES);
    const std::u16string kept = button.lines[0];
    EXPECT_LE(glyphs->getStringPixelWidth(kept), room);
    EXPECT_GT(kept.size(), 3u);
    // The kept name shows its start, cut short with an ellipsis, while the text being typed shows
    // its end.
    ASSERT_TRUE(kept.ends_with(u"\u2026")) << "a shortened name ends in an ellipsis";
    EXPECT_TRUE(name.starts_with(kept.substr(0, kept.size() - 1)));
}

// The welcome title is drawn in the header's larger set: a long name is
// shortened there with an ellipsis, a short one shows whole.
TEST_F(PibMenuTest, ALongNameIsShortenedOnTheWelcomePlate) {
    // Forty letters a, far wider than the header's room in the blocks font.
    const std::u16string name(40, u'a');
    startGame({name});
    ASSERT_EQ(screen(), SCREEN_MAIN);
    const qx::engine::glyph::GlyphSet* glyphs = useBlocks(menu->mainTitle.glyphSet);
    // The welcome text is rebuilt with the blocks font that now fills the header's slot.
    menu->updateWelcomeText();
    const std::u16string shown = menu->mainTitle.lines[0];
    EXPECT_LE(glyphs->getStringPixelWidth(shown), Menu::getHeaderTextRoom());
    EXPECT_TRUE(shown.starts_with(u"Welcome, aaa")) << qx::str::utf16ToUtf8(shown);
    // Only the name is shortened, with the ellipsis just before the "!" that closes the welcome.
    EXPECT_TRUE(shown.ends_with(u"a\u2026!")) << qx::str::utf16ToUtf8(shown);
    progress::ProfileRecord record = progress::getProfileRecord(0);
    record.name = u"Bo";
    progress::setProfileRecord(0, record);
    menu->updateWelcomeText();
    EXPECT_EQ(menu->mainTitle.lines[0], u"Welcome, Bo!");
}

// The limit counts UTF-16 units, and a surrogate pair goes in whole or not at all.
TEST_F(PibMenuTest, NameLengthCountsUtf16UnitsAndKeepsPairsWhole) {
    startGame();
    const struct {
        const char* what;
        std::u16string before, typed, expected;
    } cases[] = {
        {"64 units", std::u16string(63, u'a'), u"b", std::u16string(63, u'a') + u"b"},
        {"a 65th", std::u16string(64, u'a'), u"b", std::u16string(64, u'a')},
        {"a pair at 63", std::u16string(63, u'a'), u"\xD83D\xDE00", std::u16string(63, u'a')},
        {"a pair at 62", std::u16string(62, u'a'), u"\xD83D\xDE00", std::u16string(62, u'a') + u"\xD83D\xDE00"},
        {"a lone low half", u"a", u"\xDE00", u"a"},
        {"a high half without partner", u"a", u"\xD83D" u"b", u"ab"},
    };
    // A pair at 63 units would make 65, so both of its units are refused; at 62 it fits exactly. A
    // lone low half is dropped, and a high half followed by a letter is dropped while the letter
    // is kept.
    for (const auto& c : cases) {
        ASSERT_TRUE(menu->startNameEntry(1)) << c.what;
        frames(1);
        // The starting text is set directly, so each case begins at the length it needs.
        menu->editName = c.before;
        type(c.typed);
        EXPECT_EQ(menu->editName, c.expected) << c.what;
        // Each case cancels its entry and lets a frame pass before the next one starts.
        menu->cancelNameEntry();
        frames(1);
    }
    // The same limit of 64 units holds when a name is checked on its own.
    EXPECT_TRUE(PibMenu::isProfileNameAllowed(std::u16string(64, u'a')));
    EXPECT_FALSE(PibMenu::isProfileNameAllowed(std::u16string(65, u'a')));
}

TEST_F(PibMenuTest, NoNameEntryStartsWithoutTheWindowHandler) {
    // No main window: the menu cannot install its handler.
    qx::input::KeyboardController::uninstall();
    qx::input::MouseController::uninstall();
    host::shutdown(0);
    startGame();
    // Without the handler the entry refuses to start, and the menu keeps taking ordinary input.
    EXPECT_FALSE(menu->startNameEntry(1));
    EXPECT_FALSE(menu->editing);
    EXPECT_TRUE(menu->inputEnabled);
}

// The erase question opens on "No": a stray Return, a click on "No" and each
// way back (Escape, Backspace, a right click) keep the profile; only "Yes"
// erases it.
TEST_F(PibMenuTest, EraseOpensOnNoAndOnlyYesErases) {
    // Each answer runs on a fresh game with its own saves, so a profile erased by one answer is
    // not missing in the next.
    const struct {
        const char* name;
        bool erases;
        std::function<void()> act;
    } answers[] = {
        {"Return", false, [&] { press(VK_RETURN); }},
        {"click on No", false, [&] { clickOn(menu->noButton); }},
        {"Escape", false, [&] { press(VK_ESCAPE); }},
        {"Backspace", false, [&] { press(VK_BACK, 8); }},
        {"right click", false, [&] { clickAt(SCREEN_W / 2, SCREEN_H - 5, true); }},
        {"Up, Return", true, [&] {
             press(VK_UP);
             press(VK_RETURN);
         }},
        {"click on Yes", true, [&] { clickOn(menu->yesButton); }},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        // The pointer rests where no item is, so hovering takes no selection.
        send(host::WM_MOUSEMOVE, 0, host::makePointParam(1, SCREEN_H - 2));
        startGame({u"Ann", u"Bo"});
        // Down goes from profile 0 to profile 1, and Right twice goes past its edit button to its
        // erase button.
        press(VK_DOWN);
        ASSERT_EQ(menu->selected, &menu->profileButtons[1]);
        press(VK_RIGHT);
        EXPECT_EQ(menu->selected, &menu->editButtons[1]);
        press(VK_RIGHT);
        ASSERT_EQ(menu->selected, &menu->eraseButtons[1]);
        press(VK_RETURN);
        ASSERT_EQ(screen(), SCREEN_ERASE);
        EXPECT_EQ(menu->selected, &menu->noButton);
        EXPECT_TRUE(menu->noButton.selected);
        EXPECT_FALSE(menu->yesButton.selected);
        answer.act();
        EXPECT_EQ(screen(), SCREEN_PROFILES);
        EXPECT_EQ(progress::getProfileRecord(1).name, answer.erases ? u"" : u"Bo");
        EXPECT_EQ(menu->profileButtons[1].lines[0], answer.erases ? u"Empty" : u"Bo");
        EXPECT_EQ(progress::getProfileRecord(0).name, u"Ann");
        // Fresh saves, because the erasing answers leave profile 1 empty.
        flow.reset();
        saves.reset();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    }
}

// A profile whose name could not be read is shown as one, not as an empty
// slot, and can be played: it is neither named nor erased meanwhile, as
// nothing can be saved in its folder.
TEST_F(PibMenuTest, AProfileWhoseNameCannotBeReadIsShownAsOneAndCanBePlayed) {
    startGame({u"Ann", u"Bo"});
    // Slot 1 becomes current, so its save files, including the name file under profile2 that is
    // refused below, get written.
    menu->selectProfile(1);
    flow.reset();

    // The memory saves are swapped for the refusing wrapper, which still forwards everything else
    // to them; failing lives on the stack and is unregistered again below.
    ASSERT_TRUE(qx::fs::unregisterFileSystem(qx::fs::SAVE_FILE_SYSTEM));
    RefusingReads failing(saves, "savedata/profile2/pibwren_extra.sav");
    ASSERT_TRUE(qx::fs::registerFileSystem(&failing, qx::fs::SAVE_FILE_SYSTEM));
    // A new run, so the profiles are read again through the failing file system.
    progress::startNewRun();
    ::testing::internal::CaptureStderr();
    // The read error the game prints is captured and thrown away, so the expected failure does not
    // fill the log.
    startGame();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(screen(), SCREEN_PROFILES) << "two profiles";
    EXPECT_EQ(menu->profileButtons[0].lines[0], u"Ann");
    EXPECT_EQ(menu->profileButtons[1].lines[0], u"Name unreadable");
    EXPECT_EQ(menu->profileButtons[2].lines[0], u"Empty");
    EXPECT_TRUE(menu->editButtons[0].enabled);
    EXPECT_FALSE(menu->editButtons[1].enabled);
    EXPECT_FALSE(menu->eraseButtons[1].enabled);
    // A click on the unreadable profile plays it directly, with no name entry, and the welcome has
    // no name in it.
    clickOn(menu->profileButtons[1]);
    EXPECT_FALSE(menu->editing);
    EXPECT_EQ(progress::getCurrentProfileIndex(), 1);
    EXPECT_EQ(screen(), SCREEN_MAIN);
    EXPECT_EQ(menu->mainTitle.lines[0], u"Welcome!");
    flow.reset();

    // The real saves return; since nothing could be written meanwhile, the old name is read back.
    ASSERT_TRUE(qx::fs::unregisterFileSystem(qx::fs::SAVE_FILE_SYSTEM));
    ASSERT_TRUE(qx::fs::registerFileSystem(saves.get(), qx::fs::SAVE_FILE_SYSTEM));
    progress::startNewRun();
    startGame();
    EXPECT_EQ(menu->profileButtons[1].lines[0], u"Bo") << "kept as it was";
}

TEST_F(PibMenuTest, LevelMarksFollowTheProgressAndTabsWrap) {
    // Level 1 is solved, level 2 is passed with a wildcard, and the bonus of world 1 counts as
    // already announced.
    startGame({}, [] {
        progress::ProgressStore& store = *progress::getProgressStore();
        store.completeLevel(LevelID(1, 1, LEVEL_STANDARD, ""));
        store.useWildcard(LevelID(1, 2, LEVEL_STANDARD, ""));
        store.setBonusReached(1);
    });
    progress::ProgressStore& store = *progress::getProgressStore();
    press(VK_RETURN); // start
    ASSERT_EQ(screen(), SCREEN_WORLDS);
    // World 1 carries the wildcard mark because one of its levels was passed with a wildcard;
    // world 2 carries the lock.
    EXPECT_EQ(menu->worldButtons[0].attachment, menu->panel(PibMenu::PANEL_WILDCARD));
    EXPECT_EQ(menu->worldButtons[1].attachment, menu->panel(PibMenu::PANEL_LOCKED));
    EXPECT_TRUE(menu->worldButtons[1].enabled) << "a locked world still tells what opens it";

    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_LEVELS);
    // On the normal tab, solved, wildcard, open and locked follow one another. The hard tab is
    // locked, while a bonus level is marked as specially locked yet stays enabled, so it can
    // explain what opens it.
    const struct {
        s32 tab, k;
        pibwren::sprites::SpriteSheet* mark;
        bool enabled;
    } marks[] = {
        {0, 0, menu->panel(PibMenu::PANEL_LEVEL_SOLVED), true},
        {0, 1, menu->panel(PibMenu::PANEL_LEVEL_WILDCARD), true},
        {0, 2, nullptr, true},
        {0, 3, menu->panel(PibMenu::PANEL_LEVEL_LOCKED), false},
        {1, 0, menu->panel(PibMenu::PANEL_LEVEL_LOCKED), false},
        {2, 0, menu->panel(PibMenu::PANEL_SPECIAL_LOCKED), true},
    };
    for (const auto& m : marks) {
        EXPECT_EQ(levelButton(m.tab, m.k).attachment, m.mark) << "tab " << m.tab << " button " << m.k + 1;
        EXPECT_EQ(levelButton(m.tab, m.k).enabled, m.enabled) << "tab " << m.tab << " button " << m.k + 1;
    }
    // Hard levels count from 1 on their buttons; the solved mark sits in the corner.
    EXPECT_EQ(levelButton(1, 0).lines[0], u"1");
    // The id behind tab 1, slot 0 continues after the world's normal levels, while its button
    // shows 1.
    EXPECT_EQ(menu->levelIds[size_t(PibMenu::TAB_SLOTS)].levelNumber, store.getNormalLevelCount(1) + 1);
    // The mark sits in the button's bottom-right corner, moved by the overlay offset: (32 - 8 + 2,
    // 32 - 8 + 3) = (26, 27).
    EXPECT_EQ(levelButton(0, 0).attachmentOffset, (qx::math::Point2{32 - 8 + 2, 32 - 8 + 3}));

    EXPECT_EQ(menu->currentTab, 0);
    // Shift is held across the whole Tab tap, so the tap reads as Shift+Tab.
    send(host::WM_KEYDOWN, VK_SHIFT);
    key(VK_TAB);
    send(host::WM_KEYUP, VK_SHIFT);
    frames(1);
    // Going back from tab 0 wraps to the last tab, 2, and going forward from tab 2 wraps to tab 0.
    EXPECT_EQ(menu->currentTab, 2) << "Shift+Tab on the first tab shows the last";
    key(VK_TAB);
    EXPECT_EQ(menu->currentTab, 0) << "Tab on the last tab shows the first";
    EXPECT_TRUE(levelButton(0, 0).visible);
    EXPECT_FALSE(levelButton(2, 0).visible);

    // A locked world shows its text and leads back to the worlds.
    press(VK_ESCAPE);
    ASSERT_EQ(screen(), SCREEN_WORLDS);
    // chooseWorld(2) is called directly on a locked world and opens its locked text.
    menu->chooseWorld(2);
    settle();
    EXPECT_EQ(screen(), SCREEN_WORLD_LOCKED);
    EXPECT_EQ(menu->textBlock.lines[0], u"Locked.");
    press(VK_RETURN);
    EXPECT_EQ(screen(), SCREEN_WORLDS);
}

TEST_F(PibMenuTest, TextPagesFillOnlyShortPagesAndDropTrailingBlankLines) {
    startGame();
    // The text screen's glyph set: capitals 6 pixels high at point size 8, so a
    // page of twelve lines of the point size holds fifteen of its lines.
    const std::unique_ptr<qx::engine::glyph::GlyphSet> blocks = GlyphTest::blocks();
    // The slot is swapped by hand here and put back at the end of the test.
    qx::engine::glyph::GlyphSet*& slot = pibwren::resources::glyphSets[pibwren::resources::GLYPH_SMALLFONT];
    qx::engine::glyph::GlyphSet* const saved = slot;
    slot = blocks.get();
    // Eleven empty lines bring a page that holds one line up to twelve.
    const std::vector<std::u16string> e(11); // the eleven empty lines that fill a one-line page
    auto join = [](std::initializer_list<std::vector<std::u16string>> parts) {
        std::vector<std::u16string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<std::u16string> sixteen = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h",
                                                 u"i", u"j", u"k", u"l", u"m", u"n", u"o", u"p"};
    // "\\p" and "\\n" in the texts are a literal backslash and a letter: a page break and an
    // escaped line feed.
    const struct {
        const char* what;
        std::u16string text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"a short text", u"a\nb", {u"a", u"b"}},
        {"a page of fifteen lines runs on unfilled", u"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np", sixteen},
        {"a short page is filled to twelve", u"a\\pb", join({{u"a"}, e, {u"b"}})},
        {"blank lines at the end go", u"a\\pb\n  \n\t\n\\n\n", join({{u"a"}, e, {u"b"}})},
        {"an escaped line feed alone is blank", u"a\n\\n\\n", {u"a"}},
        {"a carriage return is not blank", u"a\n\r", {u"a", u"\r"}},
        {"blank lines inside stay", u"a\n \nb", {u"a", u" ", u"b"}},
    };
    // Each text starts the view again at its first line.
    for (const auto& c : cases) {
        menu->setTextScreenText(c.text);
        EXPECT_EQ(menu->textLines, c.lines) << c.what;
        EXPECT_EQ(menu->firstLine, 0u) << c.what;
    }
    // The slot is put back directly; the EXPECTs above do not return early, so this always runs.
    slot = saved;
}

TEST_F(PibMenuTest, ALevelIsChosenReadPannedIntoAndPlayedThenShownSolved) {
    // The bonus counts as already announced, so no bonus announcement comes between the menus.
    startGame({}, [] { progress::getProgressStore()->setBonusReached(1); });
    // Return on start leads to the worlds, and Return on world 1 to its levels.
    press(VK_RETURN);
    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_LEVELS);
    // The first level has a text, so clicking it opens the text screen before the level.
    clickOn(levelButton(0, 0));
    ASSERT_EQ(screen(), SCREEN_LEVEL_TEXT);
    EXPECT_EQ(menu->textTitle.lines[0], u"First steps");
    // Thirty lines: pages of 12, 12 and 6 lines, the rest of the last page empty.
    EXPECT_EQ(menu->textBlock.lines[0], u"line 1");
    EXPECT_EQ(menu->textBlock.lines[11], u"line 12");
    press(VK_RETURN);
    EXPECT_EQ(menu->textBlock.lines[0], u"line 13");
    press(VK_BACK, 8); // back one page
    EXPECT_EQ(menu->textBlock.lines[0], u"line 1");
    press(VK_RETURN);
    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_LEVEL_TEXT);
    EXPECT_EQ(menu->textBlock.lines[5], u"line 30");
    EXPECT_EQ(menu->textBlock.lines[6], u"");
    EXPECT_EQ(menu->textBlock.lines[11], u"");

    // The last Return starts the level; the frames are counted here rather than waiting for the
    // menu to settle, since the pan moves the camera meanwhile.
    key(VK_RETURN, 13);
    for (s32 i = 0; i < 50 && screen() != SCREEN_START_LEVEL; ++i)
        frames(1);
    ASSERT_EQ(screen(), SCREEN_START_LEVEL);
    // The configured target of -800 scaled by 660 / 576, about -916.67.
    const f32 targetY = -800.0f * 660.0f / 576.0f;
    f32 lastY = flow->currentCamera->position.y;
    s32 n = 0;
    // While the fade alpha is negative, each frame the camera must not move up and must not pass
    // the target; the limit of 200 frames keeps a pan that never ends from hanging.
    while (menu->fadeAlpha < 0 && n++ < 200) {
        frames(1);
        EXPECT_LE(flow->currentCamera->position.y, lastY);
        EXPECT_GE(flow->currentCamera->position.y, targetY) << "never below the target";
        lastY = flow->currentCamera->position.y;
    }
    EXPECT_FLOAT_EQ(flow->currentCamera->position.y, targetY);
    // At most 60 more frames for the flow to switch from the menu to the game.
    for (s32 i = 0; i < 60 && flow->getState() == GameFlow::STATE_MENU; ++i)
        frames(1);
    ASSERT_EQ(flow->getState(), GameFlow::STATE_IN_GAME);
    EXPECT_EQ(flow->gameWorld->levelId, LevelID(1, 1, LEVEL_STANDARD, ""));

    // The level is finished: back in the level menu it is solved, the next one open and chosen.
    flow->gameWorld->finishLevel(false);
    // Up to 2000 frames for the finished level to lead back to the menu.
    for (s32 i = 0; i < 2000 && flow->getState() != GameFlow::STATE_MENU; ++i)
        frames(1);
    ASSERT_EQ(flow->getState(), GameFlow::STATE_MENU);
    settle();
    ASSERT_EQ(screen(), SCREEN_LEVELS);
    EXPECT_EQ(levelButton(0, 0).attachment, menu->panel(PibMenu::PANEL_LEVEL_SOLVED));
    EXPECT_TRUE(levelButton(0, 1).enabled);
    const LevelID current = progress::getProgressStore()->getCurrentLevel();
    // The level that the progress names as current is the one selected; its button is at
    // levelNumber - 1.
    EXPECT_EQ(menu->selected, &levelButton(0, current.levelNumber - 1));
}

TEST_F(PibMenuTest, GapsInTheConfigurationNeverStallThePanOrTheFades) {
    // Each gap sets a speed to 0, which must not stop the pan or the fades from ever ending.
    const struct {
        const char* what;
        const char* hive;
    } gaps[] = {
        {"no acceleration", "real pib.menu.camera.acceleration = 0.0\n"},
        {"no minimum speed", "real pib.menu.camera.min_speed = 0.0\n"},
        {"neither", "real pib.menu.camera.acceleration = 0.0\nreal pib.menu.camera.min_speed = 0.0\n"},
        {"no fade speeds", "integer pib.menu.transition_fade_speed = 0\ninteger pib.menu.fadeout_speed = 0\n"},
    };
    for (const auto& gap : gaps) {
        // The fixture is rebuilt for each gap, so the gap's hive is the one read when the game
        // starts.
        TearDown();
        extraHive = gap.hive;
        SetUp();
        startGame();
        s32 n = 0;
        while (screen() != SCREEN_MAIN && n++ < 600)
            frames(1);
        ASSERT_EQ(screen(), SCREEN_MAIN) << gap.what;
        // Level 2 exists in the data, so the level start finds a level to load.
        progress::getProgressStore()->setCurrentLevel(LevelID(1, 2, LEVEL_STANDARD, ""));
        // The level start screen is entered directly, skipping the level menus.
        menu->goToScreen(SCREEN_START_LEVEL);
        n = 0;
        while (flow->getState() == GameFlow::STATE_MENU && n++ < 5000)
            frames(1);
        EXPECT_EQ(flow->getState(), GameFlow::STATE_IN_GAME) << gap.what << " after " << n << " frames";
        // Quitting fades out at least one step a frame.
        flow->setState(GameFlow::STATE_LEAVE_GAME);
        n = 0;
        while (screen() != SCREEN_LEVELS && n++ < 600)
            frames(1);
        menu->goToScreen(SCREEN_QUIT);
        n = 0;
        while (flow->getState() == GameFlow::STATE_MENU && n++ < 1200)
            frames(1);
        EXPECT_EQ(flow->getState(), GameFlow::STATE_QUIT) << gap.what;
    }
}

TEST_F(PibMenuTest, LayoutPlacesTheScreensForTheSizeAndFollowsANewSize) {
    // Wider buttons and a block spacing of 40 are set for the layout checked below.
    writeHive(mergeHive(std::string(pibwren::menu::test::kHive) + "integer pib.menu.text_block_spacing = 40\n" +
                        "integer pib.menu.images.generic_button.width = 200\n" +
                        "integer pib.menu.images.generic_button.height = 40\n"));
    // The button texture is written again at the new size and the images reloaded, so MenuLayout
    // measures 200 × 40 cells.
    addImage("textures/menu/button.png", "sheet 200 40 1 3\n");
    loadMenuImages();
    pibwren::sprites::SpriteSheet none;
    // The three sheets passed in are empty.
    const MenuLayout layout(880, 660, none, none, none);
    const s32 ys[] = {230, 270, 310, 350, 390};
    // Points 0, 1, 2, 4 and 5 stand 40 apart in one column; point 3 is placed on its own.
    const s32 indices[] = {0, 1, 2, 4, 5};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(layout.points[size_t(indices[i])], (qx::math::Point2{337, ys[i]})) << "point " << indices[i];
    EXPECT_EQ(layout.points[3], (qx::math::Point2{437, 650})) << "the more-games image at the bottom centre";
    // The fixture is rebuilt without the changed configuration for the second half.
    TearDown();
    SetUp();
    startGame();
    const qx::math::Point2 before{menu->startButton.menuX, menu->startButton.menuY};
    // The x is moved by hand to detect whether the layout runs again.
    menu->startButton.menuX = 1;
    menu->onScreenSizeChanged(); // the same size: nothing moves
    EXPECT_EQ(menu->startButton.menuX, 1);
    // After the back buffer grows, createCameras leads the menu to lay itself out again.
    ASSERT_TRUE(device->resizeBackBuffer(1024, 768));
    flow->createCameras();
    // Items move by half of the growth: (1024 - 880) / 2 = 72 to the right and (768 - 660) / 2 =
    // 54 down.
    EXPECT_EQ(menu->startButton.menuX, before.x + (1024 - 880) / 2);
    EXPECT_EQ(menu->startButton.menuY, before.y + (768 - 660) / 2);
    EXPECT_EQ(menu->lastWidth, 1024);
}

TEST_F(PibMenuTest, BonusLevelsAskForTheGroupWhichTheJoinButtonJoinsAndTheThirdBringsTheShirt) {
    // The shipped rule: the forest's bonus levels open after its twelve normal levels.
    TearDown();
    // The group id is a string option that the online layer reads.
    extraHive = "integer pib.progress.bonus.forestfalls.available_from.level = 12\n"
                "string pib.online.group_id = \"103582791433512963\"\n";
    SetUp();
    // The platform stand-in, which keeps the groups and the achievements, in a scratch folder.
    char pattern[] = "/tmp/pibmenu-online-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string scratch = pattern;
    ASSERT_TRUE(platform::online::init(scratch));
    // The destructor runs on any exit, including a failed ASSERT. It resets the flow, then shuts
    // the online layer down, then removes the folder.
    struct Cleanup {
        std::string folder;
        std::unique_ptr<GameFlow>& flow;
        ~Cleanup() {
            flow.reset();
            platform::online::shutdown();
            std::filesystem::remove_all(folder);
        }
    } cleanup{scratch, flow};
    // The overlay's reports reach the game flow as the platform object hands them on.
    platform::online::Callback<platform::online::GameOverlayActivated> overlay(
        [this](const platform::online::GameOverlayActivated& p) {
            // overlay is declared after cleanup, so it is destroyed before cleanup resets the flow
            // that it calls.
            if (p.active)
                flow->onOverlayActivated();
            else
                flow->onOverlayDeactivated();
        });
    platform::online::registerCallback(&overlay, platform::online::CALLBACK_GAME_OVERLAY_ACTIVATED);
    std::vector<std::string> urls;
    // Opened pages are recorded, so the check on the URL needs no browser.
    PibMenu::outside.openUrl = [&](const std::string& url) { urls.push_back(url); };
    startGame({}, [] {
        progress::ProgressStore& store = *progress::getProgressStore();
        for (s32 level = 1; level <= 12; ++level)
            store.completeLevel(LevelID(1, level, LEVEL_STANDARD, ""));
        store.setCurrentLevel(LevelID(1, 12, LEVEL_STANDARD, "")); // the forest's menu, not the next world's
        store.setBonusReached(1);
    });
    progress::ProgressStore& store = *progress::getProgressStore();
    // The player starts outside the group, so the bonus levels are locked to them.
    ASSERT_FALSE(store.getGlobalRecord().groupMember);
    press(VK_RETURN);
    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_LEVELS);
    // The bonus tab is chosen directly, and one frame lets it show.
    menu->setLevelTab(2, false);
    frames(1);
    MenuSprite& first = levelButton(2, 0);
    ASSERT_TRUE(first.enabled);
    EXPECT_EQ(first.attachment, menu->panel(PibMenu::PANEL_SPECIAL_LOCKED));
    // A locked bonus level opens a text asking the player to join the group, and Escape leads back
    // without opening a page.
    clickOn(first);
    ASSERT_EQ(screen(), SCREEN_BONUS_LOCKED);
    EXPECT_EQ(menu->textBlock.lines[0], u"Join the group.");
    press(VK_ESCAPE);
    EXPECT_EQ(screen(), SCREEN_LEVELS);
    EXPECT_TRUE(urls.empty());

    // Join: the community page opens, the platform takes the player in and
    // reports its overlay closed; the level menu comes back with new marks.
    clickOn(first);
    ASSERT_EQ(screen(), SCREEN_BONUS_LOCKED);
    ASSERT_TRUE(menu->joinButton.enabled);
    // Join opens the community page and the online layer takes the player into the group; the
    // overlay's report then reaches the flow.
    clickOn(menu->joinButton);
    platform::online::runCallbacks(); // as the platform object does each frame
    settle();
    // The page is opened through pageUrl applied to the configured address.
    EXPECT_EQ(urls, (std::vector<std::string>{pibwren::online::pageUrl("https://example.org/community")}));
    EXPECT_EQ(screen(), SCREEN_LEVELS);
    EXPECT_TRUE(store.getGlobalRecord().groupMember);
    // The flow is not paused after the overlay closes.
    EXPECT_FALSE(flow->paused);
    EXPECT_EQ(first.attachment, nullptr);
    clickOn(first);
    EXPECT_EQ(store.getCurrentLevel(), LevelID(1, 1, LEVEL_BONUS, "")) << "a member plays it";

    // The game world reports finished levels; the forest's third bonus level brings the shirt.
    platform::online::runCallbacks(); // the statistics arrive
    // True only if the achievement can be read and is set.
    auto shirt = [] {
        bool done = false;
        return platform::online::userStats()->getAchievement(
                   pibwren::achievements::getApiName(pibwren::achievements::TSHIRT), &done) &&
               done;
    };
    // The second bonus level does not bring the shirt; the third does.
    flow->onLevelCompleted(LevelID(1, 2, LEVEL_BONUS, ""));
    EXPECT_FALSE(shirt());
    flow->onLevelCompleted(LevelID(1, 3, LEVEL_BONUS, ""));
    EXPECT_TRUE(shirt());
}

// Finishing the forest opens its bonus levels, which ask for membership of
// the community group: the announcement tells a player outside the group that
// they wait for members, and only a member that they are open.
TEST_F(PibMenuTest, NewBonusLevelsAreAnnouncedAsOpenOnlyToAMember) {
    // The fixture is rebuilt so that the bonus levels open only after all twelve normal levels.
    TearDown();
    extraHive = "integer pib.progress.bonus.forestfalls.available_from.level = 12\n";
    SetUp();
    const struct {
        bool member;
        const char16_t* text;
    } cases[] = {{false, u"Waiting for members."}, {true, u"Open."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member ? "member" : "not a member");
        // With all twelve levels solved and the bonus not yet announced, the menu entry shows the
        // announcement first.
        startGame({}, [&] {
            progress::ProgressStore& store = *progress::getProgressStore();
            for (s32 level = 1; level <= 12; ++level)
                store.completeLevel(LevelID(1, level, LEVEL_STANDARD, ""));
            store.setCurrentLevel(LevelID(1, 12, LEVEL_STANDARD, ""));
            store.getGlobalRecord().groupMember = c.member;
            store.bonusReached = {}; // not told yet
        });
        // The text depends only on whether the player is a member.
        ASSERT_EQ(screen(), SCREEN_BONUS_UNLOCKED);
        EXPECT_EQ(menu->textBlock.lines[0], c.text);
        press(VK_RETURN);
        EXPECT_EQ(screen(), SCREEN_LEVELS);
        menu->setLevelTab(2, false);
        frames(1);
        // What the bonus tab then shows agrees with what was said.
        EXPECT_EQ(levelButton(2, 0).attachment == menu->panel(PibMenu::PANEL_SPECIAL_LOCKED), !c.member);
        // Each case gets a fresh flow on the same saves.
        flow.reset();
    }
}

TEST_F(PibMenuTest, OutsideProgramsAndPagesGoThroughTheirCalls) {
    std::vector<std::string> urls, programs;
    // Both hooks are replaced, so nothing outside the process is opened or started.
    PibMenu::outside.openUrl = [&](const std::string& url) { urls.push_back(url); };
    PibMenu::outside.startProgram = [&](const std::string& path) {
        programs.push_back(path);
        // A failed start, as when no editor is installed.
        return false; // no editor here
    };
    startGame();
    // The more-games button opens its page and stays on the main menu.
    clickOn(menu->moreGamesButton);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://example.org/more-games"}));
    EXPECT_EQ(screen(), SCREEN_MAIN);

    // The editor screen is entered directly, since a menu entry leading to it is not used here.
    menu->goToScreen(SCREEN_LEVEL_EDITOR);
    settle();
    ASSERT_EQ(screen(), SCREEN_LEVEL_EDITOR);
    EXPECT_EQ(menu->editorPanel.lines[0], u"Build levels.");
    EXPECT_EQ(menu->editorPanel.lines[11], u"") << "a short text shows its missing lines empty";
    ASSERT_EQ(menu->selected, &menu->editorStartButton);
    // key rather than press, because the flow leaves the menu, and that ends any waiting anyway.
    key(VK_RETURN);
    ASSERT_EQ(programs.size(), 1u);
    // The path is checked only at its end, because the folder in front of it comes from where the
    // game runs.
    EXPECT_TRUE(programs[0].ends_with("leveleditor/PibLevelEditor.exe"));
    for (s32 i = 0; i < 100 && flow->getState() == GameFlow::STATE_MENU; ++i)
        frames(1);
    // The flow still reaches the quit state, though the start reported failure.
    EXPECT_EQ(flow->getState(), GameFlow::STATE_QUIT) << "the game quits though the editor did not start";
}

// The editor is not shipped: its screen has a back button, and each way back
// (the back button, Escape, Backspace, a right click) returns to the main menu.
TEST_F(PibMenuTest, TheLevelEditorScreenLeadsBackToTheMainMenu) {
    std::vector<std::string> programs;
    // A start that fails is recorded, so the check at the end can see that no way back launched
    // the editor.
    PibMenu::outside.startProgram = [&](const std::string& path) {
        programs.push_back(path);
        return false;
    };
    startGame();
    const struct {
        const char* name;
        std::function<void()> act;
    } ways[] = {
        {"back button", [&] { clickOn(*menu->backButton); }},
        {"Escape", [&] { press(VK_ESCAPE); }},
        {"Backspace", [&] { press(VK_BACK, 8); }},
        {"right click", [&] { clickAt(SCREEN_W / 2, SCREEN_H - 5, true); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way back starts from the main menu, to which the previous way returned.
        clickOn(menu->levelEditorButton);
        ASSERT_EQ(screen(), SCREEN_LEVEL_EDITOR);
        ASSERT_NE(menu->backButton, nullptr);
        EXPECT_TRUE(menu->backButton->visible);
        // The back button is a live item of the screen, not just a visible one.
        EXPECT_NE(std::find(menu->items.begin(), menu->items.end(), menu->backButton), menu->items.end());
        way.act();
        EXPECT_EQ(screen(), SCREEN_MAIN);
    }
    // No way back starts the editor, and the game stays in the menu.
    EXPECT_TRUE(programs.empty());
    EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU);
}

// A world's name keeps clear of the mark beside it (and of the selection
// arrow's end of the plate); a world without a mark has its name centred.
TEST_F(PibMenuTest, WorldNamesKeepClearOfTheirMarks) {
    TearDown();
    // A negative offset moves the mark back into the plate, close to the name.
    extraHive = "integer pib.menu.world_menu.attachment_offset.x = -4\n";
    SetUp();
    addSheet("menu", {{"WORLD_FORESTFALLS", u"forest"}, {"WORLD_CREEPYCASTLE", u"castle"},
                      {"WORLD_SLIMYSEWER", u"sewer"}, {"WORLD_BUBBLEBARRAGE", u"bubblebarrag"},
                      {"WORLD_TESTLAB", u"lab"}});
    // Names measured with the blocks font, whose letters have a width.
    const std::unique_ptr<qx::engine::glyph::GlyphSet> blocks = GlyphTest::blocks();
    // The game starts after the sheet above is written, so it loads these world names.
    startGame();
    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_WORLDS);
    s32 marked = 0;
    for (const MenuSprite& button : menu->worldButtons) {
        SCOPED_TRACE(qx::str::utf16ToUtf8(button.lines[0]));
        ASSERT_EQ(button.glyphSet, pibwren::resources::GLYPH_FONT);
        // The width is measured in the blocks font, since the game's own font may give names no
        // width.
        const s32 width = blocks->getStringPixelWidth(button.lines[0]);
        ASSERT_GT(width, 0);
        // Centred text, moved by the text offset.
        const s32 left = button.getWidth() / 2 + button.textOffset.x - width / 2, right = left + width;
        if (!button.attachment) {
            EXPECT_EQ(button.textOffset.x, 0);
            continue;
        }
        ++marked;
        EXPECT_GE(left, 10) << "the name runs into the arrow's end of the plate";
        // At least 4 pixels between the end of the name and its mark.
        EXPECT_LE(right + 4, button.attachmentOffset.x) << "the name touches its mark";
    }
    EXPECT_EQ(marked, 4) << "the four locked worlds carry a lock";
}

// A profile whose current world is locked still finds that world's button
// selected on the world screen, with its lock mark.
TEST_F(PibMenuTest, TheCurrentWorldIsSelectedEvenWhenItIsLocked) {
    // World 1 is open and world 3 is locked; each is set as current in turn.
    for (const s32 world : {1, 3}) {
        SCOPED_TRACE(world);
        // The current world is set before the menu opens, so the world screen opens on it.
        startGame({}, [world] { progress::getProgressStore()->currentWorld = world; });
        ASSERT_EQ(screen(), SCREEN_MAIN);
        press(VK_RETURN);
        ASSERT_EQ(screen(), SCREEN_WORLDS);
        MenuSprite& button = menu->worldButtons[size_t(world - 1)];
        EXPECT_TRUE(button.enabled);
        // Only the locked world, 3, carries a mark.
        EXPECT_EQ(button.attachment != nullptr, world != 1) << "only a locked world carries a mark here";
        EXPECT_EQ(menu->selected, &button);
        EXPECT_TRUE(button.selected);
        flow.reset();
    }
}

// A locked world's button still reacts: it shows the locked text screen,
// which every way back (Return, a click, Escape, Backspace, a right click)
// leaves for the worlds, the current world unchanged.
TEST_F(PibMenuTest, ALockedWorldTellsWhatOpensItAndLeadsBackToTheWorlds) {
    startGame();
    press(VK_RETURN);
    ASSERT_EQ(screen(), SCREEN_WORLDS);
    // Every way back is tried on both locked worlds, 2 and 5.
    const struct {
        const char* name;
        std::function<void()> act;
    } ways[] = {
        {"Return", [&] { press(VK_RETURN); }},
        {"click", [&] { clickAt(SCREEN_W / 2, SCREEN_H - 5); }},
        {"Escape", [&] { press(VK_ESCAPE); }},
        {"Backspace", [&] { press(VK_BACK, 8); }},
        {"right click", [&] { clickAt(SCREEN_W / 2, SCREEN_H - 5, true); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // World 1 stays current throughout, so the selection afterwards is world 1's.
        for (const s32 world : {2, 5}) {
            SCOPED_TRACE(world);
            MenuSprite& button = menu->worldButtons[size_t(world - 1)];
            // The button still takes input even though its world is locked.
            ASSERT_TRUE(button.active);
            clickOn(button);
            ASSERT_EQ(screen(), SCREEN_WORLD_LOCKED);
            EXPECT_EQ(blockLines()[0], u"Locked.");
            way.act();
            EXPECT_EQ(screen(), SCREEN_WORLDS);
            // Visiting a locked world does not make it the current one.
            EXPECT_EQ(progress::getProgressStore()->currentWorld, 1);
        }
    }
    // An open world goes on to its levels.
    clickOn(menu->worldButtons[0]);
    EXPECT_EQ(screen(), SCREEN_LEVELS);
}

TEST_F(PibMenuTest, TheConstructorInstallsTheHandlerAndTheDestructorRestoresIt) {
    // The handler in place before the game, which the menu must restore when it is destroyed.
    const host::MessageHandler before = host::getMessageHandler(host::getHWND());
    startGame();
    EXPECT_EQ(host::getMessageHandler(host::getHWND()), &PibMenu::textEntryWindowProc);
    // Destroying the flow destroys the menu, whose destructor gives the window its old handler
    // back.
    flow.reset();
    EXPECT_EQ(host::getMessageHandler(host::getHWND()), before);
}
