// The shipped menu content, as the build lays it out: the eight item slides,
// which must end; the level texts, which name keys the helptext sheet holds
// in every language and tunes that exist; and every sample level's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "pibwren/input/ActionFlag.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/menu/ConfirmationMenu.h"
#include "pibwren/menu/ControlsMenu.h"
#include "pibwren/menu/LevelTextDatabase.h"
#include "pibwren/menu/MenuSprite.h"
#include "pibwren/menu/OptionsMenu.h"
#include "pibwren/menu/PibMenu.h"
#include "pibwren/resources/GlyphSets.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/host/MessageBox.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/loc/LocStr.h"
#include "qx/str/StringUtils.h"
#include "qx/str/Utf.h"
#include "qx/engine/renderer/Viewport.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tests/support/SampleLevels.h"
#include "tools/formats/SheetFormat.h"
#include "tests/support/Files.h"

using namespace pibwren::menu;
namespace levels = pibwren::levels;

namespace {

// The build's data folder, where the shipped files are read from on disk.
const std::string kData = std::string(QX_BINARY_DIR) + "/data/";

} // namespace

TEST(MenuContentTest, EveryLevelTextKeyIsInTheHelptextSheetAndEverySampleLevelHasItsTexts) {
    pibwren::utils::initPaths();
    // Only the level text file is copied into the in-memory data file system, because `load` reads
    // through that file system rather than from disk.
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    files->addFile("localization/leveltext.xml", qx::test::readFileBytes(kData + "localization/leveltext.xml"));
    LevelTextDatabase db;
    ASSERT_TRUE(db.load("localization/leveltext.xml"));

    tools::sheet::Sheet helptext;
    std::string error;
    // The helptext sheet is decoded from its built binary form; its records are keyed by the hash
    // of each text key.
    ASSERT_TRUE(tools::sheet::decode(qx::test::readFileBytes(kData + "localization/helptext.loc"), helptext, error)) << error;
    ASSERT_EQ(helptext.languages, (std::vector<std::string>{"en", "de"}));
    // Fails the test if the key's hash has no record, and flags any language column of that record
    // that is empty.
    auto expectKey = [&](const std::string& key, const std::string& where) {
        const u32 hash = qx::loc::hashKey(key);
        const auto it = std::find_if(helptext.records.begin(), helptext.records.end(),
                                     [&](const tools::sheet::Record& r) { return r.hash == hash; });
        ASSERT_NE(it, helptext.records.end()) << key << " (" << where << ") is missing from helptext";
        for (size_t i = 0; i < it->texts.size(); ++i)
            EXPECT_FALSE(it->texts[i].empty()) << key << " has no " << helptext.languages[i] << " text";
    };
    size_t entries = 0;
    // Walks both maps of every world and checks every title and text key present; an entry's tune
    // must exist as a built `.qxim` file.
    for (const auto* maps : {&db.standard, &db.bonus})
        for (s32 world = 0; world < LevelTextDatabase::WORLD_COUNT; ++world)
            for (const auto& [number, entry] : (*maps)[size_t(world)]) {
                // The message uses one-based world numbers, matching LevelID, while the arrays
                // count from zero.
                const std::string where = "world " + std::to_string(world + 1) + " level " + std::to_string(number);
                for (const std::string* key : {&entry.title, &entry.text})
                    if (!key->empty())
                        expectKey(*key, where);
                if (!entry.music.empty()) {
                    EXPECT_TRUE(std::filesystem::exists(kData + "audio/music/" + entry.music + ".qxim"))
                        << where << ": no tune " << entry.music;
                }
                ++entries;
            }
    // Guards against passing by loading a file with no entries at all.
    EXPECT_GT(entries, 0u);

    // Every standard and bonus level the data folder holds has a title and a
    // text; its source (and its winter twin's) is named by its English title,
    // and no two levels share a title.
    auto englishTitle = [&](const std::string& key) {
        const u32 hash = qx::loc::hashKey(key);
        const auto it = std::find_if(helptext.records.begin(), helptext.records.end(),
                                     [&](const tools::sheet::Record& r) { return r.hash == hash; });
        return it == helptext.records.end() || it->texts.empty() ? std::string() : qx::str::utf16ToUtf8(it->texts[0]);
    };
    // Reads the source `.level` file line by line and returns the value of the first line of the
    // form `name "..."`. A missing file or a missing line yields "(no name)", which then fails the
    // title comparison.
    auto sourceName = [](const std::string& base) {
        std::ifstream in(std::string(QX_SOURCE_DIR) + "/data/" + base + ".level");
        const std::string prefix = "name \"";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line.back() == '"')
                return line.substr(prefix.size(), line.size() - prefix.size() - 1);
        return std::string("(no name)");
    };
    // A title reused by a second level fails `emplace`, and the message names both levels.
    std::map<std::string, std::string> titled; // English title -> the level that has it
    size_t samples = 0;
    // Numbers run from 1 to 40 in every world for both kinds; a base path of "" or a level with no
    // built `.piblevel` file is skipped, so only shipped levels are checked.
    for (const s32 type : {levels::LEVEL_STANDARD, levels::LEVEL_BONUS})
        for (s32 world = 1; world <= LevelTextDatabase::WORLD_COUNT; ++world)
            for (s32 number = 1; number <= 40; ++number) {
                const levels::LevelID id(world, number, type, "");
                const std::string base = levels::getLevelPath(id);
                if (base.empty() || !std::filesystem::exists(kData + base + ".piblevel"))
                    continue;
                EXPECT_FALSE(db.getTitle(id).empty()) << base << " has no title in leveltext.xml";
                EXPECT_TRUE(db.hasText(id)) << base << " has no text in leveltext.xml";
                const std::string title = englishTitle(db.getTitle(id));
                EXPECT_TRUE(titled.emplace(title, base).second)
                    << base << " and " << titled[title] << " are both titled \"" << title << "\"";
                std::string summer = base, winter;
                // "ForestFalls" is 11 characters, so a base such as "a/ForestFalls_snow/b" loses
                // the 5 characters "_snow" and becomes "a/ForestFalls/b". The winter copy then
                // gets "_snow" inserted again at the same place.
                if (const size_t at = summer.find("ForestFalls_snow/"); at != std::string::npos)
                    summer.erase(at + 11, 5);
                winter = summer;
                if (const size_t at = winter.find("ForestFalls/"); at != std::string::npos)
                    winter.insert(at + 11, "_snow");
                // For a base outside ForestFalls, the summer and winter names are both the base
                // itself, so the one source is checked twice.
                for (const std::string& source : {summer, winter}) {
                    EXPECT_EQ(sourceName(source), title) << source << ".level is named otherwise than its title";
                }
                ++samples;
            }
    // Fails if no sample level was found, so that a wrong data path cannot pass silently.
    EXPECT_GT(samples, 0u);
}

TEST(MenuContentTest, ThePagesTheMenuOpensAreShippedWithTheGame) {
    pibwren::utils::initPaths();
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    files->addFile("config/config.bcfg", qx::test::readFileBytes(kData + "config/config.bcfg"));
    // Releasing first makes `getConfigHive` read the config just added. The release at the end
    // keeps this hive from being seen by later tests.
    pibwren::utils::releaseConfigHive();
    const qx::cfg::ConfigHivePtr hive = pibwren::utils::getConfigHive();
    for (const char* key : {"pib.menu.more_games_url", "pib.menu.community_url"}) {
        const std::string page = hive->getString(hive->getStringHandle(key));
        // Each URL key is expected to name a file relative to the data folder, not a web address.
        EXPECT_TRUE(std::filesystem::is_regular_file(kData + page)) << key << " names " << page;
    }
    pibwren::utils::releaseConfigHive();
}

// The images whose words a player reads are drawn in each language: the
// splash, the main menu's "More games", the options' value badges, the
// credits and the ending. Each has an English and a German copy of one size
// that differ, and no copy without language that would hide them; its
// description says every English line in German too.
TEST(MenuContentTest, ImagesWithWordsAreDrawnInEnglishAndGerman) {
    // Each name is looked up as `<name>.png` under `lang/en/textures` and `lang/de/textures`, and
    // is checked to be absent from the language-free `textures` folder.
    static const char* const kWorded[] = {
        "slides/studio",          "slides/tagline",        "menu/more_games",      "menu/on",
        "menu/high",              "menu/medium",           "menu/low",             "slides/credits_title",
        "slides/credits_game",    "slides/credits_art",    "slides/credits_thanks", "slides/credits_completed",
        "slides/ending_home",     "slides/the_end",
    };
    // Width and height from the PNG header.
    auto size = [](const std::string& png) {
        // Reads a big-endian 32-bit value. A PNG stores width at byte 16 and height at byte 20 of
        // its IHDR chunk. A file too short gives 0.
        auto be = [&](size_t at) {
            return png.size() < at + 4 ? 0u
                                       : u32(u8(png[at])) << 24 | u32(u8(png[at + 1])) << 16 |
                                             u32(u8(png[at + 2])) << 8 | u32(u8(png[at + 3]));
        };
        return std::pair{be(16), be(20)};
    };
    for (const char* name : kWorded) {
        SCOPED_TRACE(name);
        const std::string png = std::string(name) + ".png";
        EXPECT_FALSE(std::filesystem::exists(kData + "textures/" + png)) << "a copy without language";
        const std::string en = qx::test::readFileBytes(kData + "lang/en/textures/" + png);
        const std::string de = qx::test::readFileBytes(kData + "lang/de/textures/" + png);
        ASSERT_FALSE(en.empty());
        ASSERT_FALSE(de.empty());
        // The same size in both languages lets either copy stand in for the other in a layout.
        EXPECT_EQ(size(en), size(de));
        EXPECT_NE(en, de) << "the German copy shows the English words";

        // The `.art` description sits in the source tree; each line whose first non-space text is
        // "text:" is counted under the two characters that follow it.
        std::ifstream in(std::string(QX_SOURCE_DIR) + "/data/textures/" + name + ".art");
        std::map<std::string, s32> lines;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find_first_not_of(' ');
            if (at != std::string::npos && line.compare(at, 5, "text:") == 0)
                ++lines[line.substr(at + 5, 2)];
        }
        EXPECT_GT(lines["en"], 0);
        EXPECT_EQ(lines["de"], lines["en"]) << "an English line without its German one";
        // Reading `lines["en"]` and `lines["de"]` inserts both keys, so a size above 2 can only
        // come from some other language tag.
        EXPECT_EQ(lines.size(), 2u) << "a language other than English and German";
    }
}

TEST(MenuContentTest, TheEightSlidesExistAndEnd) {
    const std::string bytes = qx::test::readFileBytes(kData + "animdata/" + MenuSprite::ANIMATION_FILE);
    pibwren::sprites::AnimationSet set;
    // The slides are parsed from the built animation file named by MenuSprite.
    ASSERT_TRUE(set.parse(reinterpret_cast<const u8*>(bytes.data()), bytes.size()));
    // Four directions, FROM_LEFT through FROM_BOTTOM, each with a slide in and a slide out, give
    // the eight animations.
    for (s32 direction = FROM_LEFT; direction <= FROM_BOTTOM; ++direction)
        for (s32 slide : {SLIDING_IN, SLIDING_OUT}) {
            const std::string name = MenuSprite::getSlideAnimationName(direction, slide);
            const pibwren::sprites::SpriteAnimation* animation = set.find(name);
            ASSERT_NE(animation, nullptr) << name;
            EXPECT_FALSE(animation->loop) << name;
            // An animation with its own texture path would replace the item's image while it
            // slides.
            EXPECT_TRUE(animation->texturePath.empty()) << name << " must keep the item's image";
            ASSERT_FALSE(animation->frames.empty()) << name;
            for (const auto& frame : animation->frames)
                EXPECT_GE(frame.duration, 1) << name; // a frame of 0 ticks is never left
        }
}

namespace {

// The built data folder as the data file system, with the game's menu
// images, glyph sets, menu sheet and slides on a null renderer of the
// game's logical window.
class ShippedMenuTest : public qx::engine::renderer::testing::RendererTest {
protected:
    // Overridden by the GL subclass; the base fixture runs on a null renderer.
    virtual bool onOpenGL() const { return false; }
    // The game's logical window; `draw` and `count` below assume this size.
    virtual qx::math::Point2 screenSize() const { return {880, 660}; }
    void SetUp() override {
        pibwren::utils::initPaths();
        pibwren::utils::releaseConfigHive();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // The whole built data folder is loaded, since the menus read images, glyph sets, the menu
        // sheet and the slides from it.
        qx::test::loadDataFolder(*files, kData);
        start(u32(screenSize().x), u32(screenSize().y), onOpenGL());
        // `start` can skip the test, for example when the renderer cannot be made; in that case
        // nothing else is loaded.
        if (IsSkipped())
            return;
        loadMenuImages();
        pibwren::resources::loadGlyphSets();
        pibwren::loc::loadStringTable(pibwren::loc::TABLE_MENU);
        pibwren::sprites::AnimationCache::create();
    }
    void TearDown() override {
        // Releases in reverse order of SetUp, and shuts the renderer down before the file system
        // it read from.
        pibwren::sprites::AnimationCache::destroy();
        pibwren::loc::freeStringTables();
        pibwren::resources::freeGlyphSets();
        freeMenuImages();
        pibwren::utils::releaseConfigHive();
        RendererTest::TearDown();
        files.reset();
    }
    // Lets the open menu settle; the frames taken.
    static s32 settle(Menu& menu) {
        // Capped at 200 updates, so a menu that never settles returns 200; tests check for less
        // than 200 to catch slides that never end.
        s32 frames = 0;
        while (!menu.isSettled() && frames < 200) {
            menu.update();
            ++frames;
        }
        return frames;
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

class ShippedMenuGLTest : public ShippedMenuTest {
protected:
    bool onOpenGL() const override { return true; }
    // Draws the menus over black as the game's HUD pass does; the back buffer.
    std::vector<u32> draw(const std::function<void()>& render) {
        // Each call draws one whole frame from a black clear and reads the back buffer back. Every
        // call therefore stands alone, and two calls can be compared pixel by pixel.
        renderer->setClearColor(qx::engine::renderer::ColorRGBA(0, 0, 0, 255));
        renderer->beginFrame();
        qx::engine::renderer::Viewport& viewport = qx::engine::renderer::getViewports()[0];
        renderer->beginViewport(viewport, true);
        renderer->beginHud();
        render();
        renderer->endHud(false);
        renderer->endViewport(viewport);
        renderer->endFrame();
        std::vector<u32> out;
        EXPECT_TRUE(device->readPixels(device->getBackBuffer(), out));
        // One u32 per pixel, 880 by 660.
        EXPECT_EQ(out.size(), 880u * 660u);
        return out;
    }
    // Pixels of exactly the colour inside the rectangle.
    static s32 count(const std::vector<u32>& out, const qx::math::PointRect& r, u32 rgb) {
        // The rectangle is clipped to the screen. Pixels match only with full alpha added to the
        // given RGB. A buffer of the wrong size counts nothing.
        s32 n = 0;
        for (s32 y = std::max(r.position.y, 0); y < std::min(r.position.y + r.height, 660); ++y)
            for (s32 x = std::max(r.position.x, 0); x < std::min(r.position.x + r.width, 880); ++x)
                n += out.size() == 880u * 660u && out[size_t(y) * 880 + size_t(x)] == (rgb | 0xFF000000u);
        return n;
    }
};

} // namespace

TEST_F(ShippedMenuTest, TheConfirmationMenuAsksAndAnswers) {
    for (const pibwren::sprites::SpriteSheet* image : menuImages)
        ASSERT_NE(image, nullptr);
    ConfirmationMenu menu;
    // The yes button's bottom edge must lie above the no button's top edge.
    const qx::math::PointRect yes = menu.yesButton.getRect(), no = menu.noButton.getRect();
    EXPECT_LT(yes.position.y + yes.height, no.position.y) << "the buttons overlap";
    menu.show("EXITMENU_TITLE");
    EXPECT_FALSE(menu.title.lines[0].empty());
    // The title's first line is the sheet's text for the key shown.
    EXPECT_EQ(menu.title.lines[0], Menu::getText("EXITMENU_TITLE", 0));
    EXPECT_LT(settle(menu), 200) << "the slides never end";
    EXPECT_EQ(menu.title.getPixelPosition(), Menu::getHeaderPosition());
    // The no button starts selected, so a stray confirm does not answer yes.
    EXPECT_EQ(menu.selected, &menu.noButton);

    // Rendering is what measures the texts, so `textWidth` is only checked after it.
    ASSERT_TRUE(device->beginScene());
    menu.render();
    device->endScene();
    // Each text fits its plate.
    for (const MenuSprite* item : {&menu.title, &menu.yesButton, &menu.noButton}) {
        EXPECT_GT(item->textWidth, 0);
        EXPECT_LE(item->textWidth, item->getWidth());
        EXPECT_LE(item->textHeight, item->getHeight());
    }
    // Choosing yes starts the menu closing; it is updated until `update` returns false or 200
    // frames have passed, and then the answer is read.
    menu.onYes(&menu.yesButton);
    s32 frames = 0;
    while (menu.update() && frames < 200)
        ++frames;
    EXPECT_EQ(menu.state, ConfirmationMenu::ANSWERED_YES);
}

// The texts land on their plates in their state's colour, over a shadow.
TEST_F(ShippedMenuGLTest, TextsAreDrawnOnTheirPlates) {
    ConfirmationMenu menu;
    menu.show("EXITMENU_TITLE");
    settle(menu);
    const std::vector<u32> out = draw([&] { menu.render(); });
    auto countColor = [&](const qx::math::PointRect& r, const qx::engine::renderer::ColorRGBA& c) {
        // `toArgb` carries alpha, which is masked off here because `count` adds full alpha itself.
        return count(out, r, c.toArgb() & 0xFFFFFFu);
    };
    // Each item's text colour depends on its state, such as selected or not.
    const auto textColor = [](const MenuSprite& item) { return item.textColors[size_t(item.getStateIndex())]; };
    // More than 20 pixels of the exact text colour on each plate means the text was drawn there,
    // not just the plate.
    EXPECT_GT(countColor(menu.yesButton.getRect(), textColor(menu.yesButton)), 20);
    EXPECT_GT(countColor(menu.noButton.getRect(), textColor(menu.noButton)), 20);
    EXPECT_NE(textColor(menu.yesButton), textColor(menu.noButton)); // "no" is selected
    EXPECT_GT(countColor(menu.title.getRect(), textColor(menu.title)), 20);
}

// The menus with a title and a way back draw both once they have slid in:
// the header's wooden plate at the top and the round back button in the
// corner (the colours of the shipped art).
TEST_F(ShippedMenuGLTest, HeaderAndBackButtonAreDrawn) {
    // Colours taken from the shipped art, matched exactly by `count`.
    constexpr u32 kWood = 0x9c5f2e, kBackPlate = 0xf3dfb0;
    OptionsMenu options;
    options.open(true);
    EXPECT_LT(settle(options), 200);
    ControlsMenu controls;
    // The layout is computed before `show`, because `show` slides items to the positions the
    // layout set.
    controls.updateLayout();
    controls.show();
    EXPECT_LT(settle(controls), 200);
    struct Case {
        const char* name;
        Menu& menu;
        MenuSprite& header;
        std::function<void()> render;
    } cases[] = {
        {"options", options, options.header, [&] { options.render(); }},
        {"controls", controls, controls.header, [&] { controls.render(); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.menu.backButton, nullptr);
        // The header must be one of the menu's sprites, or `render` would not draw it.
        ASSERT_NE(std::find(c.menu.sprites.begin(), c.menu.sprites.end(), &c.header), c.menu.sprites.end());
        EXPECT_EQ(c.header.getPixelPosition(), Menu::getHeaderPosition());
        EXPECT_EQ(c.menu.backButton->getPixelPosition(), c.menu.getBackButtonRect().position);
        const std::vector<u32> out = draw(c.render);
        EXPECT_GT(count(out, c.header.getRect(), kWood), 400) << "no header plate";
        EXPECT_GT(count(out, c.menu.getBackButtonRect(), kBackPlate), 400) << "no back button";
        EXPECT_FALSE(c.header.lines[0].empty());
    }
}

namespace {

// The columns (x) or rows (y) where two drawings of the same screen differ,
// inside a rectangle: the ink of whatever the second drawing left out.
struct Span {
    // Starts with `last` below `first`, so a span with no differing pixel reports `empty`.
    s32 first = 1 << 20, last = -1;
    bool empty() const { return last < first; }
};
// Compares two frames inside the clipped rectangle and keeps the lowest and highest row (when
// `rows` is true) or column where they differ.
Span inkSpan(const std::vector<u32>& with, const std::vector<u32>& without, const qx::math::PointRect& r, bool rows) {
    Span span;
    for (s32 y = std::max(r.position.y, 0); y < std::min(r.position.y + r.height, 660); ++y)
        for (s32 x = std::max(r.position.x, 0); x < std::min(r.position.x + r.width, 880); ++x) {
            const size_t i = size_t(y) * 880 + size_t(x);
            if (i < with.size() && i < without.size() && with[i] != without[i]) {
                span.first = std::min(span.first, rows ? y : x);
                span.last = std::max(span.last, rows ? y : x);
            }
        }
    return span;
}

} // namespace

// A selected value button of the options menu shows both selection arrows
// whole, and its text and value image keep clear of them and of each other,
// in both languages and with values of each kind.
TEST_F(ShippedMenuGLTest, OptionsTextsArrowsAndValuesKeepTheirRoom) {
    constexpr u32 kArrow = 0xc89a5a; // the arrows' colour in the shipped button art
    constexpr s32 kGap = 6;
    // LC_ALL is changed below to pick the game's language; the saved value is put back at the end
    // of the test.
    const char* saved = std::getenv("LC_ALL");
    const std::string savedLocale = saved ? saved : "";
    for (const auto& [language, locale] : {std::pair{"en", "en_GB.UTF-8"}, std::pair{"de", "de_DE.UTF-8"}}) {
        // The game's language picks the sheet's texts and the value images'
        // words, which the menu loads when it is made.
        setenv("LC_ALL", locale, 1);
        // The menu table is reloaded so it picks up the new locale. The asserted language confirms
        // that the locale change took effect.
        pibwren::loc::freeStringTables();
        pibwren::loc::loadStringTable(pibwren::loc::TABLE_MENU);
        ASSERT_EQ(pibwren::loc::getLanguage(), language);
        OptionsMenu options;
        options.open(true);
        settle(options);
        // The controls button carries no value image. Drawing it selected with its text cleared
        // leaves only the arrows, and that drawing is the reference for arrow size and position.
        MenuSprite& bare = options.buttons[OptionsMenu::BUTTON_CONTROLS];
        options.select(&bare, false);
        const std::u16string controlsText = bare.lines[0];
        bare.setText(u"");
        const qx::math::PointRect plate = bare.getRect();
        const std::vector<u32> arrowsAlone = draw([&] { bare.render(255); });
        const s32 arrowPixels = count(arrowsAlone, plate, kArrow);
        ASSERT_GT(arrowPixels, 40) << "the selected plate has its arrows";
        // The arrows' inner ends, relative to the plate.
        s32 leftArrowEnd = -1, rightArrowStart = 1 << 20;
        // The left arrow's inner end is the rightmost arrow pixel in the plate's left half; the
        // right arrow's start is the leftmost arrow pixel in the right half, both relative to the
        // plate.
        for (s32 y = plate.position.y; y < plate.position.y + plate.height; ++y)
            for (s32 x = plate.position.x; x < plate.position.x + plate.width; ++x)
                if ((arrowsAlone[size_t(y) * 880 + size_t(x)] & 0xFFFFFFu) == kArrow) {
                    if (x < plate.position.x + plate.width / 2)
                        leftArrowEnd = std::max(leftArrowEnd, x - plate.position.x);
                    else
                        rightArrowStart = std::min(rightArrowStart, x - plate.position.x);
                }
        // The caption is restored so the options menu is left as it was made.
        bare.setText(controlsText);

        // The five value buttons in index order, each tried with every kind of value image. The
        // keys below are listed in the same order as the buttons.
        for (s32 b = 0; b < 5; ++b)
            for (const s32 image : {OptionsMenu::IMAGE_OFF, OptionsMenu::IMAGE_ON, OptionsMenu::IMAGE_PERCENT_100,
                                    OptionsMenu::IMAGE_LOW, OptionsMenu::IMAGE_MEDIUM, OptionsMenu::IMAGE_HIGH}) {
                SCOPED_TRACE(std::string(language) + " button " + std::to_string(b) + " image " +
                             OptionsMenu::IMAGE_NAMES[size_t(image)]);
                MenuSprite& button = options.buttons[size_t(b)];
                static const char* const keys[] = {"OPTIONSMENU_MUSIC", "OPTIONSMENU_SOUNDEFFECTS",
                                                   "OPTIONSMENU_RUMBLE", "OPTIONSMENU_VISUALFX",
                                                   "OPTIONSMENU_FULLSCREEN"};
                button.setText(Menu::getText(keys[b], pibwren::loc::TABLE_MENU));
                options.select(&button, false);
                options.attachValueImage(b, image);
                const qx::math::PointRect r = button.getRect();
                const std::vector<u32> full = draw([&] { button.render(255); });
                // A text or value drawn over an arrow would lower the count below the bare
                // plate's.
                EXPECT_EQ(count(full, r, kArrow), arrowPixels) << "an arrow is covered";
                const std::u16string text = button.lines[0];
                button.setText(u"");
                // Three frames are drawn: the full button, the button without text, and the button
                // without text or value. The first two differ in the text's columns, and the last
                // two in the value image's columns.
                const std::vector<u32> noText = draw([&] { button.render(255); });
                pibwren::sprites::SpriteSheet* value = button.attachment;
                button.setAttachment(nullptr, {0, 0});
                const std::vector<u32> plateOnly = draw([&] { button.render(255); });
                // The value and the text are put back before the spans are measured, so the next
                // case starts from a whole button.
                options.attachValueImage(b, image);
                button.setText(text);
                const Span ink = inkSpan(full, noText, r, false), mark = inkSpan(noText, plateOnly, r, false);
                ASSERT_FALSE(ink.empty());
                ASSERT_FALSE(mark.empty());
                ASSERT_NE(value, nullptr);
                const s32 x0 = r.position.x;
                // For example, with the left arrow ending 30 pixels in and a gap of 6, the text's
                // first column must be at least 36 pixels from the plate's left edge.
                EXPECT_GE(ink.first - x0, leftArrowEnd + kGap) << "the text touches the left arrow";
                EXPECT_LE(ink.last + kGap, mark.first) << "the text touches the value";
                // The value's last column, measured from the plate's left edge, plus 2 must not
                // pass the right arrow's start.
                EXPECT_LE(mark.last - x0 + 2, rightArrowStart) << "the value touches the right arrow";
            }
    }
    // The empty-string check treats an unset LC_ALL and an empty one alike, and unsets it in both
    // cases.
    if (savedLocale.empty())
        unsetenv("LC_ALL");
    else
        setenv("LC_ALL", savedLocale.c_str(), 1);
}

// The profile screen's marks sit inside the plate of their square button in
// each of its looks.
TEST_F(ShippedMenuGLTest, ProfileMarksSitInsideTheirSquareButtons) {
    pibwren::sprites::SpriteSheet square;
    std::array<pibwren::sprites::SpriteSheet, 4> marks; // off, off_disabled, edit, edit_disabled
    std::map<std::string, pibwren::sprites::SpriteSheet*> sheets = {{"square_button", &square},
                                                                    {"off", &marks[0]},
                                                                    {"off_disabled", &marks[1]},
                                                                    {"edit", &marks[2]},
                                                                    {"edit_disabled", &marks[3]}};
    // All five images are loaded by name into the sheets given; the assert confirms each got a
    // texture.
    Menu::loadImageSheets(sheets);
    for (auto& [name, sheet] : sheets)
        ASSERT_TRUE(sheet->texture) << name;
    MenuSprite button;
    // The button is placed directly at (300, 300) and marked as shown, so it renders in place
    // without sliding in.
    MenuSprite::setupImageItem({300, 300}, FROM_LEFT, button, &square, true, true);
    button.menuX = 300;
    button.menuY = 300;
    button.slideState = SHOWN;
    button.x = button.y = 0;
    const qx::math::PointRect r = button.getRect();
    for (size_t k = 0; k < marks.size(); ++k)
        for (const bool enabled : {true, false})
            for (const bool selected : {false, true}) {
                SCOPED_TRACE("mark " + std::to_string(k) + (enabled ? (selected ? " selected" : " normal") : " disabled"));
                pibwren::sprites::SpriteSheet* mark = &marks[k];
                button.setEnabled(enabled);
                button.setSelected(selected);
                button.setAttachment(nullptr, {0, 0});
                // The black frame gives the plate's own extent; the plate frame gives the extent
                // of what the mark adds on top.
                const std::vector<u32> black = draw([] {});
                const std::vector<u32> plate = draw([&] { button.render(255); });
                // Attaching the mark again in each pass undoes the clearing at the top of the
                // loop.
                pibwren::menu::PibMenu::centreAttachment(button, mark);
                const std::vector<u32> marked = draw([&] { button.render(255); });
                for (const bool rows : {false, true}) {
                    const Span p = inkSpan(plate, black, r, rows), m = inkSpan(marked, plate, r, rows);
                    ASSERT_FALSE(p.empty());
                    ASSERT_FALSE(m.empty());
                    // In both directions the mark must start at least 3 pixels inside the plate's
                    // drawn edge and end at least 3 pixels before it.
                    EXPECT_GE(m.first, p.first + 3) << (rows ? "above" : "left of") << " the plate";
                    EXPECT_LE(m.last + 3, p.last) << (rows ? "below" : "right of") << " the plate";
                }
            }
}

// The controls menu's tab captions lie inside their plates, and each label of
// the mouse and game pad tabs ends at a callout line of the picture at its own
// height.
TEST_F(ShippedMenuGLTest, ControlsCaptionsSitOnTheirTabsAndLabelsMeetTheirCallouts) {
    ControlsMenu controls;
    controls.updateLayout();
    controls.show();
    settle(controls);
    const std::vector<u32> black = draw([] {});
    for (MenuSprite& tab : controls.tabs) {
        const std::u16string caption = tab.lines[0];
        ASSERT_FALSE(caption.empty());
        const std::vector<u32> full = draw([&] { tab.render(255); });
        tab.setText(u"");
        const std::vector<u32> plate = draw([&] { tab.render(255); });
        tab.setText(caption);
        // The rectangle reaches 20 pixels above and below the tab, so caption pixels that leave
        // the plate are still found.
        const qx::math::PointRect r{{tab.menuX, tab.menuY - 20}, tab.getWidth(), tab.getHeight() + 40};
        // The caption's rows come from the full tab compared with the bare plate; the plate's rows
        // come from the bare plate compared with black.
        const Span text = inkSpan(full, plate, r, true), body = inkSpan(plate, black, r, true);
        ASSERT_FALSE(text.empty());
        EXPECT_GE(text.first, body.first + 2) << "the caption rises over the plate's top";
        EXPECT_LE(text.last + 2, body.last) << "the caption hangs below the plate";
    }

    const struct {
        s32 tab;
        MenuSprite* image;
        MenuSprite* labels;
        size_t count;
    } pictures[] = {
        {ControlsMenu::TAB_MOUSE, &controls.mouseImage, controls.mouseLabels.data(), controls.mouseLabels.size()},
        {ControlsMenu::TAB_JOYPAD, &controls.joypadImage, controls.joypadLabels.data(), controls.joypadLabels.size()},
    };
    for (const auto& p : pictures) {
        // The device picture and labels are read after switching to their tab.
        controls.setTab(p.tab, false);
        const qx::math::PointRect picture = p.image->getRect();
        const std::vector<u32> device = draw([&] { p.image->render(255); });
        for (size_t k = 0; k < p.count; ++k) {
            MenuSprite& label = p.labels[k];
            SCOPED_TRACE(qx::str::utf16ToUtf8(label.lines[0]));
            const std::vector<u32> drawn = draw([&] { label.render(255); });
            const Span rows = inkSpan(drawn, black, label.getRect(), true);
            ASSERT_FALSE(rows.empty());
            // The middle row of the label's ink, where its callout line is expected to arrive.
            const s32 middle = (rows.first + rows.last) / 2;
            const bool left = label.menuX < picture.position.x;
            // The picture's column next to the label, a few rows either side of the text's middle.
            const s32 edge = left ? picture.position.x + 1 : picture.position.x + picture.width - 2;
            bool met = false;
            for (s32 y = middle - 3; y <= middle + 3; ++y)
                met = met || device[size_t(y) * 880 + size_t(edge)] != black[size_t(y) * 880 + size_t(edge)];
            EXPECT_TRUE(met) << "no callout line meets the label at row " << middle;
        }
    }
}

namespace {

// The keys of a sheet's source (data/localization/NAME.sheet), in order.
std::vector<std::string> sheetKeys(const std::string& name) {
    // Reads the sheet's source from the source tree. Blank lines and lines starting with '#' are
    // skipped, and the first remaining line is a header. Each key is the text before the first
    // tab, or the whole line if it has none.
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/data/localization/" + name + ".sheet");
    std::vector<std::string> keys;
    bool header = true;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::string key = line.substr(0, line.find('\t'));
        if (!header)
            keys.push_back(key);
        header = false;
    }
    return keys;
}

s32 pixelWidth(s32 glyphSet, const std::u16string& text) {
    return pibwren::resources::glyphSets[size_t(glyphSet)]->getStringPixelWidth(text);
}

s32 configInteger(const std::string& key) { return pibwren::utils::getConfigHive()->getInteger(key); }

} // namespace

// Every text of the menu and in-game sheets, in each language, against the
// room of the plate it is drawn on: buttons, headers (in both header sizes),
// tabs, key caps, the level screen's tip, the ready panel, and the words of
// the wrapped text screens. A text the table does not place fails, so a new
// one is measured too. The controls menu's labels are placed by its layout
// (the test below), the options' value buttons by their own test above.
TEST_F(ShippedMenuTest, EveryMenuTextFitsItsPlateInEachLanguage) {
    using namespace pibwren::resources;
    // The kinds of room a text can be drawn in. Keys with the prefixes KEY_, CONTROLSMENU_KEY_,
    // SAVE_ and ONLINE_ are placed by `plateOf` instead of the table.
    enum Plate { BUTTON, MARKED_WORLD, WILDCARD, HEADER, TAB, KEY, TIP, WRAPPED, READY, WELCOME, LABEL, VALUE, BOX };
    const std::map<std::string, Plate> plates = {
        {"MAINMENU_TITLE", HEADER}, {"MAINMENU_WELCOME", WELCOME}, {"MAINMENU_WELCOME_NO_NAME", HEADER}, {"MAINMENU_START", BUTTON},
        {"MAINMENU_OPTIONS", BUTTON}, {"MAINMENU_PROFILES", BUTTON}, {"MAINMENU_LEVELEDITOR", BUTTON},
        {"MAINMENU_ACHIEVEMENTS", BUTTON}, {"MAINMENU_EXITGAME", BUTTON}, {"PROFILESELECTMENU_TITLE", HEADER},
        {"EMPTY_PROFILE", BUTTON}, {"PROFILE_NAME_UNREADABLE", BUTTON}, {"ERASEMENU_TITLE", HEADER}, {"EXITMENU_TITLE", HEADER}, {"MENU_YES", BUTTON},
        {"MENU_NO", BUTTON}, {"WORLDMENU_TITLE", HEADER}, {"WORLD_FORESTFALLS", MARKED_WORLD},
        {"WORLD_CREEPYCASTLE", MARKED_WORLD}, {"WORLD_SLIMYSEWER", MARKED_WORLD},
        {"WORLD_BUBBLEBARRAGE", MARKED_WORLD}, {"WORLD_TESTLAB", MARKED_WORLD}, {"LEVELMENU_TITLE", HEADER},
        {"LEVELMENU_TAB_NORMAL", TAB}, {"LEVELMENU_TAB_HARD", TAB}, {"LEVELMENU_TAB_BONUS", TAB},
        {"LEVELMENU_CONTROLS_TIP", TIP}, {"LEVELMENU_CONTROLS_TIP_SWAPPED", TIP}, {"LEVELEDITOR_TITLE", HEADER},
        {"TITLE_LOCKED", HEADER}, {"TEXT_LOCKED", WRAPPED}, {"JOIN_BUTTON", BUTTON}, {"BONUS_UNLOCK", WRAPPED},
        {"BONUS_UNLOCK_MEMBERS", WRAPPED},
        {"CONGRATSMENU_TITLE", HEADER}, {"CONGRATSMENU_TEXT", WRAPPED}, {"CONGRATSMENU_NORMAL_TEXT", WRAPPED},
        {"WILDCARD_USED_TITLE", HEADER}, {"WILDCARD_USED", WRAPPED}, {"WILDCARD_RETRIEVED_TITLE", HEADER},
        {"WILDCARD_RETRIEVED", WRAPPED}, {"OPTIONSMENU_TITLE", HEADER}, {"OPTIONSMENU_MUSIC", VALUE},
        {"OPTIONSMENU_SOUNDEFFECTS", VALUE}, {"OPTIONSMENU_FULLSCREEN", VALUE}, {"OPTIONSMENU_RUMBLE", VALUE},
        {"OPTIONSMENU_VISUALFX", VALUE}, {"OPTIONSMENU_CONTROLS", BUTTON}, {"OPTIONSMENU_CREDITS", BUTTON},
        {"CONTROLSMENU_TITLE", HEADER}, {"CONTROLSMENU_TAB_KEYBOARD", TAB}, {"CONTROLSMENU_TAB_MOUSE", TAB},
        {"CONTROLSMENU_TAB_JOYPAD", TAB}, {"RESET_KEYBINDING", BUTTON},
        // In play.
        {"READY", READY}, {"INGAMEMENU_CONTINUE", BUTTON}, {"INGAMEMENU_RESTART", BUTTON},
        {"INGAMEMENU_WILDCARD", WILDCARD}, {"INGAMEMENU_QUIT", BUTTON}, {"GAMEOVERMENU_REWIND", BUTTON},
        {"GAMEOVERMENU_AGAIN", BUTTON}, {"GAMEOVERMENU_QUIT", BUTTON},
    };
    auto plateOf = [&](const std::string& key) -> std::optional<Plate> {
        if (key.rfind("KEY_", 0) == 0)
            return KEY;
        if (key.rfind("CONTROLSMENU_KEY_", 0) == 0)
            return LABEL;
        if (key.rfind("SAVE_", 0) == 0 || key.rfind("ONLINE_", 0) == 0) // the save boxes' and the online files'
            return BOX;
        const auto found = plates.find(key);
        // A key with no plate returns no value, and the assert below fails for it.
        return found == plates.end() ? std::nullopt : std::optional<Plate>(found->second);
    };
    pibwren::loc::loadStringTable(pibwren::loc::TABLE_INGAME);
    pibwren::sprites::SpriteSheet readyPanel, lock, wildcard;
    ASSERT_TRUE(readyPanel.load("hud/forestfalls/Ready.png", 0, 0));
    std::map<std::string, pibwren::sprites::SpriteSheet*> marks = {{"locked", &lock}, {"wildcard", &wildcard}};
    Menu::loadImageSheets(marks);
    const s32 buttonWidth = getMenuImageSize(MENU_IMAGE_GENERIC_BUTTON).x;
    const s32 margin = configInteger("pib.menu.normal_button.text_margin");
    const s32 gap = 4;
    // A world's name is centred between the arrow's end of the plate and its mark.
    const s32 markedWorldRoom =
        buttonWidth - lock.frameWidth + configInteger("pib.menu.world_menu.attachment_offset.x") - margin - gap;
    // The wildcard button's text starts at its text offset and ends before the card.
    const s32 wildcardRoom = buttonWidth - wildcard.frameWidth + configInteger("pib.menu.pause_menu.attachment_offset.x") -
                             configInteger("pib.menu.button_with_attachment.text_offset.x") - gap;
    pibwren::sprites::SpriteSheet tab, key;
    std::map<std::string, pibwren::sprites::SpriteSheet*> caps = {{"tab", &tab}, {"key_button", &key}};
    Menu::loadImageSheets(caps);
    ASSERT_GT(tab.frameWidth, 0);
    ASSERT_GT(key.frameWidth, 0);
    // The tip runs along the bottom of the smallest window, 20 pixels in from either side.
    const s32 tipRoom = 800 - 2 * 20;
    const s32 wrapWidth = configInteger("pib.menu.text_screen.available_width");
    // The widest name the entry allows: W's, as many as it takes.
    std::u16string widestName = u"W";
    while (PibMenu::isProfileNameAllowed(widestName + u"W"))
        widestName += u"W";
    ASSERT_TRUE(PibMenu::isProfileNameAllowed(widestName));
    ASSERT_GE(widestName.size(), 10u);
    for (const char* language : {"en", "de"}) {
        pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage(language);
        pibwren::loc::getStringTable(pibwren::loc::TABLE_INGAME)->setLanguage(language);
        // The widest key name, as the tip may name any key.
        std::u16string widestKey;
        // Picks the KEY_ text with the most pixels in the small font, to stand in for `$VAR1$` in
        // the tip.
        for (const std::string& k : sheetKeys("menu"))
            if (k.rfind("KEY_", 0) == 0) {
                const std::u16string name = Menu::getText(k, pibwren::loc::TABLE_MENU);
                if (pixelWidth(GLYPH_SMALLFONT, name) > pixelWidth(GLYPH_SMALLFONT, widestKey))
                    widestKey = name;
            }
        for (const char* sheet : {"menu", "ingame"})
            for (const std::string& k : sheetKeys(sheet)) {
                SCOPED_TRACE(std::string(language) + " " + k);
                const std::optional<Plate> plate = plateOf(k);
                ASSERT_TRUE(plate) << k << " is not placed in this table";
                const std::u16string text =
                    Menu::getText(k, std::string(sheet) == "menu" ? pibwren::loc::TABLE_MENU : pibwren::loc::TABLE_INGAME);
                ASSERT_FALSE(text.empty());
                // A key with no text in the sheet is checked for as its name followed by "!".
                ASSERT_NE(text, qx::str::utf8ToUtf16(k) + u"!") << "no text in the shipped sheet";
                auto fits = [&](s32 glyphSet, const std::u16string& shown, s32 room) {
                    EXPECT_LE(pixelWidth(glyphSet, shown), room) << "\"" << qx::str::utf16ToUtf8(shown) << "\"";
                };
                switch (*plate) {
                case BUTTON:
                    fits(GLYPH_FONT, text, buttonWidth - 2 * margin);
                    break;
                case MARKED_WORLD:
                    fits(GLYPH_FONT, text, markedWorldRoom);
                    break;
                case WILDCARD:
                    fits(GLYPH_FONT, text, wildcardRoom);
                    break;
                case HEADER: // on a tall screen too wide a text falls back to the normal set
                    fits(GLYPH_SMALLHEADER, text, Menu::getHeaderTextRoom());
                    break;
                case TAB:
                    fits(GLYPH_FONT, text, tab.frameWidth - 2 * margin);
                    break;
                case KEY:
                    fits(GLYPH_SMALLFONT, text, key.frameWidth - 2 * gap);
                    break;
                case TIP: {
                    std::u16string tip = text;
                    // `$VAR1$` is six characters, which the replace below removes before inserting
                    // the widest key name.
                    const size_t slot = tip.find(u"$VAR1$");
                    ASSERT_NE(slot, std::u16string::npos);
                    fits(GLYPH_SMALLFONT, tip.replace(slot, 6, widestKey), tipRoom);
                    break;
                }
                case WRAPPED: {
                    std::u16string word;
                    // Wrapping breaks only at spaces and newlines, so only single words must fit
                    // the wrap width. The space appended to the text flushes the last word: "ab
                    // cd" checks "ab" and then "cd".
                    for (const char16_t c : text + u" ") {
                        if (c == u' ' || c == u'\n') {
                            fits(GLYPH_SMALLFONT, word, wrapWidth);
                            word.clear();
                        } else {
                            word.push_back(c);
                        }
                    }
                    break;
                }
                case READY:
                    fits(GLYPH_LARGEFONT, text, readyPanel.frameWidth - 2 * margin);
                    break;
                case WELCOME:
                    // Any name the entry allows, shortened to fit where it must.
                    for (const std::u16string& name : {widestName, std::u16string(16, u'W'), std::u16string(u"Hannelore Schmid"),
                                                       std::u16string(u"Anna")})
                    {
                        // `fitValue` puts the name into the welcome text and may shorten it to fit
                        // the header room. The shown text must still fit, keep the name's first
                        // three characters, and keep a name of four or fewer characters whole.
                        const std::u16string shown =
                            Menu::fitValue(text, name, GLYPH_SMALLHEADER, Menu::getHeaderTextRoom());
                        fits(GLYPH_SMALLHEADER, shown, Menu::getHeaderTextRoom());
                        EXPECT_NE(shown.find(name.substr(0, 3)), std::u16string::npos) << "the name's start shows";
                        if (name.size() <= 4) {
                            EXPECT_NE(shown.find(name), std::u16string::npos) << "a short name shows whole";
                        }
                    }
                    break;
                // Their rooms are checked by the controls-label test and the options-value test.
                case LABEL:
                case VALUE:
                    break;
                case BOX: // wrapped to the box's lines, between words
                    // Split into words and then lines, each line is compared by its UTF-8 byte
                    // length with the message box's line length.
                    for (const std::string& word : qx::str::split(qx::str::utf16ToUtf8(text), " ", false))
                        for (const std::string& line : qx::str::split(word, "\n", false))
                            EXPECT_LE(line.size(), platform::host::MESSAGE_BOX_LINE_CHARS) << line;
                    break;
                }
            }
        // The pause menu's header names the level: "<world>, <tab> <number>".
        for (const char* world : {"WORLD_FORESTFALLS", "WORLD_CREEPYCASTLE", "WORLD_SLIMYSEWER", "WORLD_BUBBLEBARRAGE",
                                  "WORLD_TESTLAB"})
            for (const char* tabKey : {"LEVELMENU_TAB_NORMAL", "LEVELMENU_TAB_HARD", "LEVELMENU_TAB_BONUS"}) {
                // "12" stands for a two-digit level number.
                const std::u16string header = Menu::getText(world, pibwren::loc::TABLE_MENU) + u", " +
                                              Menu::getText(tabKey, pibwren::loc::TABLE_MENU) + u" 12";
                SCOPED_TRACE(std::string(language) + " " + qx::str::utf16ToUtf8(header));
                EXPECT_LE(pixelWidth(GLYPH_SMALLHEADER, header), Menu::getHeaderTextRoom());
            }
    }
    pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage("en");
}

// The controls menu's labels, in each language and on each tab: each text
// fits its own box (its texture is that size), lies inside the panel's inner
// frame, keeps clear of every other label, key cap and the device's picture
// (whose callout lines lead to it), and no text stands twice on one tab.
TEST_F(ShippedMenuTest, ControlsLabelsKeepInsideThePanelAndClearOfEachOther) {
    using qx::math::PointRect;
    // Labels must stay this many pixels inside the panel on every side.
    const s32 frame = 16; // the panel's wooden border
    for (const char* language : {"en", "de"}) {
        pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage(language);
        ControlsMenu controls;
        controls.updateLayout();
        // Where the items stand once they have slid in.
        auto placed = [](const MenuSprite& item) {
            return PointRect{{item.menuX, item.menuY}, item.getWidth(), item.getHeight()};
        };
        const PointRect panel = placed(controls.panel);
        const PointRect inner{{panel.position.x + frame, panel.position.y + frame}, panel.width - 2 * frame,
                              panel.height - 2 * frame};
        for (s32 tab = 0; tab < ControlsMenu::TAB_COUNT; ++tab) {
            controls.setTab(tab, false);
            std::vector<std::pair<std::string, PointRect>> inks;
            auto add = [&](MenuSprite& label) {
                if (!label.visible)
                    return;
                const auto* glyphs = pibwren::resources::glyphSets[size_t(label.glyphSet)];
                const s32 w = glyphs->getStringPixelWidth(label.lines[0]);
                const std::string name = qx::str::utf16ToUtf8(label.lines[0]);
                EXPECT_LE(w, label.getWidth()) << name << " is cut at its box";
                // The ink's left edge follows the label's alignment. Left alignment starts at the
                // text offset. Right alignment ends the text offset short of the box's right edge.
                // Centred text is placed half its width to the left of the box's middle, plus the
                // offset.
                s32 x = label.menuX + label.textOffset.x;
                if (label.horizontalAlignment == qx::engine::glyph::ALIGN_RIGHT)
                    x = label.menuX + label.getWidth() - label.textOffset.x - w;
                else if (label.horizontalAlignment == qx::engine::glyph::ALIGN_CENTER)
                    x = label.menuX + label.textOffset.x + label.getWidth() / 2 - w / 2;
                // The glyph set's point size is taken as the height of one line of ink.
                const PointRect ink{{x, label.menuY}, w, glyphs->getPointSize()};
                EXPECT_TRUE(ink.position.x >= inner.position.x && ink.position.y >= inner.position.y &&
                            ink.position.x + ink.width <= inner.position.x + inner.width &&
                            ink.position.y + ink.height <= inner.position.y + inner.height)
                    << name << " leaves the panel";
                inks.emplace_back(name, ink);
            };
            for (MenuSprite& label : controls.keyboardLabels)
                add(label);
            for (MenuSprite& label : controls.mouseLabels)
                add(label);
            for (MenuSprite& label : controls.joypadLabels)
                add(label);
            ASSERT_FALSE(inks.empty());
            // Strict comparisons, so rectangles that only share an edge do not overlap.
            auto overlap = [](const PointRect& a, const PointRect& b) {
                return a.position.x < b.position.x + b.width && b.position.x < a.position.x + a.width &&
                       a.position.y < b.position.y + b.height && b.position.y < a.position.y + a.height;
            };
            for (size_t i = 0; i < inks.size(); ++i) {
                SCOPED_TRACE(std::string(language) + " tab " + std::to_string(tab) + " " + inks[i].first);
                for (size_t j = i + 1; j < inks.size(); ++j)
                    EXPECT_FALSE(overlap(inks[i].second, inks[j].second)) << "drawn over " << inks[j].first;
                for (MenuSprite& cap : controls.keyButtons) {
                    if (cap.visible) {
                        EXPECT_FALSE(overlap(inks[i].second, placed(cap))) << "drawn over a key cap";
                    }
                }
                for (MenuSprite* picture : {&controls.mouseImage, &controls.joypadImage}) {
                    if (picture->visible) {
                        EXPECT_FALSE(overlap(inks[i].second, placed(*picture))) << "drawn over the picture";
                    }
                }
                // Two labels with the same text on one tab fail, because the player could not tell
                // their controls apart.
                for (size_t j = i + 1; j < inks.size(); ++j)
                    EXPECT_NE(inks[i].first, inks[j].first) << "the same text twice: which control does what?";
            }
        }
    }
    pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage("en");
}

namespace {

// A full screen tall enough for the large header set.
class ShippedTallMenuTest : public ShippedMenuTest {
protected:
    // 1920 by 1080 is tall enough for headers to use the large glyph set.
    qx::math::Point2 screenSize() const override { return {1920, 1080}; }
};

} // namespace

// On a tall screen a title that the large set would run past the plate's
// nails is drawn in the normal set; one that fits keeps the large set.
TEST_F(ShippedTallMenuTest, AHeaderTooWideForTheLargeSetFallsBackToTheNormalOne) {
    using namespace pibwren::resources;
    const struct {
        const char* language;
        const char* key;
        s32 drawn;
    } cases[] = {
        {"en", "EXITMENU_TITLE", GLYPH_LARGEFONT},
        {"de", "EXITMENU_TITLE", GLYPH_LARGEFONT},
        {"de", "ERASEMENU_TITLE", GLYPH_SMALLHEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage(c.language);
        ConfirmationMenu menu;
        menu.show(c.key);
        settle(menu);
        // The title's set stays the large one; the set actually drawn is only known once it has
        // been rendered.
        EXPECT_EQ(menu.title.glyphSet, GLYPH_LARGEFONT);
        ASSERT_TRUE(device->beginScene());
        menu.render();
        device->endScene();
        // The English and German exit titles fit in the large set. The German erase title is too
        // wide and is drawn in the small header set.
        EXPECT_EQ(menu.title.getDrawnGlyphSet(), c.drawn);
        EXPECT_GT(menu.title.textWidth, 0);
        EXPECT_LE(menu.title.textWidth, Menu::getHeaderTextRoom());
    }
    pibwren::loc::getStringTable(pibwren::loc::TABLE_MENU)->setLanguage("en");
}
