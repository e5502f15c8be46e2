/*
 * Checks the localisation table reader. Texts are keyed by a hash of the key name with one column
 * per language, and LocStr picks a column from a requested language code. A true third constructor
 * argument enables lookup by record index and turns an empty text into a marked form. When it is
 * false, every index lookup gives the error string. The tests write encoded sheets into an
 * in-memory data file system and check the fallbacks for unknown languages, missing keys,
 * duplicate hashes, and cut or inconsistent files.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/loc/LocStr.h"
#include "tools/formats/SheetFormat.h"

using namespace qx;
using qx::loc::LocStr;
using tools::sheet::Record;
using tools::sheet::Sheet;

namespace {

class LocStrTest : public ::testing::Test {
protected:
    void SetUp() override { files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM); }

    void write(const std::string& path, const Sheet& sheet) { files->addFile(path, tools::sheet::encode(sheet)); }

    // "title" and "empty" in de and en, plus a record for the raw hash 5.
    Sheet sample() {
        // The languages list sets the column order that each record's texts follow.
        Sheet sheet;
        sheet.languages = {"de", "en"};
        sheet.records = {
            {loc::hashKey("title"), {u"Titel", u"Title"}},
            {loc::hashKey("empty"), {u"leer", u""}},
            {5, {u"f\u00fcnf", u"five"}},
        };
        return sheet;
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
};

TEST(LocHashTest, Values) {
    // The empty key hashes to 0, and "a" to its byte value 97.
    EXPECT_EQ(loc::hashKey(""), 0u);
    EXPECT_EQ(loc::hashKey("a"), 97u);
    EXPECT_EQ(loc::hashKey("abc"), 822160044u);
    // Bytes from 0x80 count as negative: 0xC3 adds -61, not 195.
    EXPECT_EQ(loc::hashKey("\xC3"), static_cast<u32>(-61) & 0x7FFFFFFFu);
    EXPECT_NE(loc::hashKey("\xC3"), 195u);
}

TEST_F(LocStrTest, LanguageSelectionFallsBackToEnglish) {
    write("localization/menu.loc", sample());
    // fr is not in the sheet, so English is chosen.
    LocStr fr("localization/menu.loc", "fr", false);
    EXPECT_EQ(fr.getLanguage(), "en");
    EXPECT_EQ(fr.getString("title"), u"Title");
    EXPECT_TRUE(fr.isLanguageSupported("de"));
    // Only the first two characters are compared, so "deu" matches while a one-letter code matches
    // nothing.
    EXPECT_TRUE(fr.isLanguageSupported("deu"));  // first two characters
    EXPECT_FALSE(fr.isLanguageSupported("d"));

    // de_DE is reduced to its first two characters, de.
    LocStr de("localization/menu.loc", "de_DE", false);
    EXPECT_EQ(de.getLanguage(), "de");
    EXPECT_EQ(de.getString("title"), u"Titel");
    EXPECT_EQ(LocStr("localization/menu.loc", "e", false).getLanguage(), "en");
}

TEST_F(LocStrTest, LookupsAndMarkers) {
    write("s.loc", sample());
    LocStr sheet("s.loc", "en", true);
    // With index lookups on, the empty English text comes back as EN<empty> instead of an empty
    // string.
    EXPECT_EQ(sheet.getString("empty"), u"EN<empty>");
    // For a missing key, getString gives an empty string while getStringByHash gives the error
    // string paired with false.
    EXPECT_EQ(sheet.getString("missing"), u"");
    EXPECT_EQ(sheet.getStringByHash(loc::hashKey("missing")), std::make_pair(std::u16string(u"ERR"), false));
    EXPECT_EQ(sheet.getStringByHash(5), std::make_pair(std::u16string(u"five"), true));
    // Indices follow the record order in the file, and 3 is one past the last record.
    EXPECT_EQ(sheet.getStringByIndex(0), u"Title");
    EXPECT_EQ(sheet.getStringByIndex(2), u"five");
    EXPECT_EQ(sheet.getStringByIndex(3), u"ERR");
    EXPECT_EQ(LocStr::getErrorString(), u"ERR");

    LocStr noIndex("s.loc", "de", false);
    // Without the flag every index gives ERR, and empty texts come back as stored.
    EXPECT_EQ(noIndex.getStringByIndex(0), u"ERR");
    EXPECT_EQ(noIndex.getString("empty"), u"leer");
    EXPECT_EQ(noIndex.getStringByHash(5).first, u"f\u00fcnf");
}

TEST_F(LocStrTest, FirstRecordOfAHashWins) {
    Sheet sheet;
    sheet.languages = {"en"};
    sheet.records = {{7, {u"first"}}, {7, {u"second"}}};
    write("d.loc", sheet);
    LocStr strings("d.loc", "en", true);
    // Index 1 names the second record yet also yields first, so a repeated hash keeps its first
    // text everywhere.
    EXPECT_EQ(strings.getStringByHash(7).first, u"first");
    EXPECT_EQ(strings.getStringByIndex(1), u"first");
}

TEST_F(LocStrTest, SetLanguage) {
    write("s.loc", sample());
    LocStr sheet("s.loc", "en", false);
    sheet.setLanguage("de");
    EXPECT_EQ(sheet.getString("title"), u"Titel");
    EXPECT_EQ(sheet.getString("empty"), u"leer");
    // A code not in the sheet leaves the current language as it was.
    sheet.setLanguage("fr");  // not listed: nothing changes
    EXPECT_EQ(sheet.getLanguage(), "de");
    sheet.setLanguage("x");
    EXPECT_EQ(sheet.getLanguage(), "de");

    // The selected code again does not read the file again.
    files->destroyFile("s.loc");
    sheet.setLanguage("de");
    EXPECT_EQ(sheet.getString("title"), u"Titel");
}

TEST_F(LocStrTest, SetLanguageForAllSheets) {
    write("a.loc", sample());
    Sheet other = sample();
    // b lists the languages in the other order, with the texts swapped to match, so de must be
    // found by name rather than by column.
    other.languages = {"en", "de"};
    for (Record& r : other.records)
        std::swap(r.texts[0], r.texts[1]);
    write("b.loc", other);
    LocStr a("a.loc", "en", false);
    auto* b = new LocStr("b.loc", "en", false);
    // setLanguageForAll reaches every live LocStr, heap-allocated ones included.
    loc::setLanguageForAll("de");
    EXPECT_EQ(a.getString("title"), u"Titel");
    EXPECT_EQ(b->getString("title"), u"Titel");
    // b is released through deleteLocStr before the next setLanguageForAll call.
    loc::deleteLocStr(b);
    loc::setLanguageForAll("en");
    EXPECT_EQ(a.getString("title"), u"Title");
}

TEST_F(LocStrTest, MissingAndTruncatedFiles) {
    // A missing file gives no language, empty texts and no supported languages.
    LocStr missing("none.loc", "en", true);
    EXPECT_EQ(missing.getLanguage(), "");
    EXPECT_EQ(missing.getString("title"), u"");
    EXPECT_FALSE(missing.isLanguageSupported("en"));

    const std::string bytes = tools::sheet::encode(sample());
    // Every prefix of a valid file must construct and answer lookups without crashing. The results
    // are not checked.
    for (size_t length = 0; length < bytes.size(); ++length) {
        files->addFile("cut.loc", bytes.substr(0, length));
        LocStr cut("cut.loc", "en", true);
        cut.getString("title");
        cut.getStringByIndex(0);
    }
}

TEST_F(LocStrTest, CountsTheFileCannotHoldReadNothing) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"records beyond the data", std::string("\x01\x00" "en" "\xFF\xFF", 6)},
        // 2000 languages and 65535 records in 4 KB: each record would cost a
        // seek per language.
        {"languages and records beyond the data",
         std::string("\xD0\x07" "en", 4).append(2 * 1999, '\0').append("\xFF\xFF").append(4096 - 4004, '\0')},
    };
    // The first case holds one language, en, with a 16-bit record count of 65535 and no record
    // data. The second holds 2000 two-byte language entries, 1999 of them zero, then the same
    // record count, all in 4096 bytes. Either way en is chosen and no record is found.
    for (const auto& c : cases) {
        files->addFile("big.loc", c.bytes);
        LocStr big("big.loc", "en", true);
        EXPECT_EQ(big.getLanguage(), "en") << c.name;
        EXPECT_EQ(big.getStringByHash(0).second, false) << c.name;
        EXPECT_EQ(big.getString("title"), u"") << c.name;
        EXPECT_EQ(big.getStringByIndex(0), LocStr::getErrorString()) << c.name;
    }
    // A count one beyond the records keeps the records and adds none.
    std::string moreRecords = tools::sheet::encode(sample());
    // A 2-byte language count followed by "de" and "en" puts the record count at offset 6.
    ASSERT_EQ(moreRecords[6], '\x03');  // record count after "de" and "en"
    moreRecords[6] = '\x04';
    files->addFile("more.loc", moreRecords);
    LocStr more("more.loc", "en", true);
    EXPECT_EQ(more.getString("title"), u"Title");
    EXPECT_EQ(more.getStringByIndex(2), u"five");
    EXPECT_EQ(more.getStringByIndex(3), LocStr::getErrorString());
}

} // namespace
