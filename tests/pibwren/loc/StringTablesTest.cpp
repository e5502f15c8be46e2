/*
 * Checks which language each string sheet is loaded in, and that the built sheets hold the game's
 * keys. The fixture keeps sheets in a memory data folder and clears LC_ALL, LC_MESSAGES and LANG,
 * so the host's locale takes no part. The online platform gets a settings file in a per-process
 * temporary folder; startPlatform writes that file and starts the platform. getLanguage reports
 * the chosen language. who reads the one key WHO, whose text is the language code, so each check
 * shows which column was taken.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "pibwren/loc/StringTables.h"
#include "pibwren/utils/Paths.h"
#include "platform/online/Online.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/loc/LocStr.h"
#include "tools/formats/SheetFormat.h"
#include "tests/support/Files.h"

using namespace pibwren::loc;
namespace online = platform::online;

namespace {

// Sheets in a memory data file system; the platform's language from the
// stand-in's settings, the system's from LANGUAGE-free locale variables.
class StringTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        // Tables are freed before each test, so a sheet loaded by an earlier test is not reused.
        freeStringTables();
        data = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(var);
            // Unset and empty variables are both saved as empty text.
            savedLocale[var] = value ? value : "";
            unsetenv(var);
        }
        // The process id keeps the folder apart from other test runs; anything left behind by an
        // earlier run with the same id is removed first.
        root = std::filesystem::temp_directory_path() / ("pib_loc_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override {
        freeStringTables();
        online::shutdown();
        // Only variables that had a non-empty value are set again; the rest stay unset.
        for (const auto& [var, value] : savedLocale)
            if (!value.empty())
                setenv(var.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(root);
    }
    // A sheet with one key whose text in each language is the language's code.
    void addSheet(const char* name, std::vector<std::string> languages) {
        tools::sheet::Sheet sheet;
        sheet.languages = languages;
        tools::sheet::Record record;
        record.hash = qx::loc::hashKey("WHO");
        for (const std::string& code : languages)
            record.texts.push_back(std::u16string(code.begin(), code.end()));
        sheet.records.push_back(record);
        data->addFile(std::string("localization/") + name + ".loc", tools::sheet::encode(sheet));
    }
    void startPlatform(const std::string& language) {
        // The platform's language comes from this JSON file in root, given as a full language name
        // such as german rather than a code.
        std::ofstream(root / "online_settings.json") << "{\"language\": \"" << language << "\"}";
        ASSERT_TRUE(online::init(root.string()));
    }
    std::u16string who(s32 table) {
        qx::loc::LocStr* sheet = getStringTable(table);
        // (none) marks a table that was not loaded and cannot be mistaken for any language code.
        return sheet ? sheet->getString("WHO") : u"(none)";
    }
    void loadAll() {
        for (s32 table = 0; table < TABLE_COUNT; ++table)
            loadStringTable(table);
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> data;
    std::map<std::string, std::string> savedLocale;
    std::filesystem::path root;
};

} // namespace

TEST_F(StringTablesTest, ThePlatformLanguageHoldsForEverySheetWithEnglishBehind) {
    addSheet("menu", {"en", "de"});
    addSheet("ingame", {"en"});
    addSheet("helptext", {"fr"});
    startPlatform("german");
    loadAll();
    // German comes from the platform. A sheet without a German column falls back to English, and a
    // sheet with neither loads no table.
    EXPECT_EQ(getLanguage(), "de");
    EXPECT_EQ(who(TABLE_MENU), u"de");
    EXPECT_EQ(who(TABLE_INGAME), u"en");
    EXPECT_EQ(who(TABLE_HELPTEXT), u"(none)"); // neither German nor English
    loadStringTable(TABLE_MENU);                // loaded once
    EXPECT_EQ(who(TABLE_MENU), u"de");
}

TEST_F(StringTablesTest, LanguageChoiceWithoutThePlatform) {
    struct Case {
        const char* locale;
        std::vector<std::string> languages;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", {"en", "de"}, "de"},
        {"fr_FR.UTF-8", {"en", "de"}, "en"},   // not in the sheet
        {"xx_YY", {"en", "de"}, "en"},         // not a known language
        {"de_DE", {}, "en"},                   // no sheet at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Each case starts with no tables, so the language is chosen anew from LANG.
        freeStringTables();
        setenv("LANG", c.locale, 1);
        if (!c.languages.empty())
            addSheet("menu", c.languages);
        else
            data->destroyFile("localization/menu.loc");
        loadStringTable(TABLE_MENU);
        EXPECT_EQ(getLanguage(), c.expected);
        EXPECT_NE(getStringTable(TABLE_MENU), nullptr); // the first sheet is always kept
    }
}

TEST_F(StringTablesTest, APlatformLanguageTheSheetLacksBecomesEnglish) {
    addSheet("menu", {"en", "de"});
    startPlatform("french");
    loadStringTable(TABLE_MENU);
    // french is absent from the sheet, so English is chosen and read.
    EXPECT_EQ(getLanguage(), "en");
    EXPECT_EQ(who(TABLE_MENU), u"en");
    // Index 7 lies outside the tables: there is no table and the name is <unknown>.
    EXPECT_EQ(getStringTable(7), nullptr);
    EXPECT_STREQ(getStringTableName(7), "<unknown>");
}

// The game's own sheets, as the build lays them out, hold every key the game
// looks up, in every language they list.
TEST(GameSheetsTest, EveryKeyTheGameUsesIsInTheBuiltSheets) {
    std::map<std::string, tools::sheet::Sheet> sheets;
    // Each built sheet must decode and list exactly en and de, in that order.
    for (const char* name : {"menu", "ingame", "helptext"}) {
        const std::string path = std::string(QX_BINARY_DIR).append("/data/localization/").append(name).append(".loc");
        std::string error;
        ASSERT_TRUE(tools::sheet::decode(qx::test::readFileBytes(path), sheets[name], error)) << path << ": " << error;
        EXPECT_EQ(sheets[name].languages, (std::vector<std::string>{"en", "de"})) << name;
    }
    std::istringstream keys(qx::test::readFileBytes(std::string(QX_SOURCE_DIR) + "/tests/pibwren/loc/text_keys.txt"));
    std::string line;
    size_t checked = 0;
    // Each line of text_keys.txt names a sheet and a key separated by whitespace; blank lines and
    // lines starting with # are skipped.
    while (std::getline(keys, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string sheet, key;
        fields >> sheet >> key;
        ASSERT_TRUE(sheets.count(sheet)) << line;
        // Sheets store key hashes, not keys, so the key is hashed as addSheet does and matched
        // against each record's hash.
        const u32 hash = qx::loc::hashKey(key);
        const auto& records = sheets[sheet].records;
        auto it = std::find_if(records.begin(), records.end(), [&](auto& r) { return r.hash == hash; });
        ASSERT_NE(it, records.end()) << key << " is missing from " << sheet;
        // Every language column of the matching record must hold text.
        for (size_t i = 0; i < it->texts.size(); ++i)
            EXPECT_FALSE(it->texts[i].empty()) << key << " has no " << sheets[sheet].languages[i] << " text";
        ++checked;
    }
    // At least one key must be checked, so an empty key list cannot pass.
    EXPECT_GT(checked, 0u);
}
