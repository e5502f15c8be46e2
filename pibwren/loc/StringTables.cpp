/*
 * Keeps the game's localisation sheets in a static array indexed by table ID, with the one
 * language code they all share. Each sheet is loaded on first request from its file under the data
 * root. The first load chooses the language. Later loads use that language when the sheet has it,
 * keep their fallback when it does not, and drop a sheet that has neither. freeStringTables
 * empties both the array and the language, so the next load chooses again.
 */
#include "pibwren/loc/StringTables.h"

#include <array>
#include <memory>

#include "pibwren/utils/Paths.h"
#include "qx/loc/LocStr.h"
#include "qx/steam/Achievements.h"
#include "qx/system/System.h"

namespace pibwren::loc {

namespace {

constexpr const char* FALLBACK_LANGUAGE = "en";

// Function-local statics are built on their first call, so they exist whenever any function here
// runs.
std::array<std::unique_ptr<qx::loc::LocStr>, TABLE_COUNT>& sheets() {
    static std::array<std::unique_ptr<qx::loc::LocStr>, TABLE_COUNT> tables;
    return tables;
}

std::string& language() {
    static std::string code;
    return code;
}

// The language of the first sheet: the platform's, else the system's, when
// the sheet has it; else English.
std::string chooseLanguage(qx::loc::LocStr& sheet) {
    const std::string platform = qx::steam::getLanguage();
    if (platform.empty())
        return qx::system::selectSystemLanguage(sheet);
    // For example, a platform language "de" that the sheet lacks gives "en", and "en" becomes the
    // shared language.
    const std::string code = sheet.isLanguageSupported(platform) ? platform : FALLBACK_LANGUAGE;
    sheet.setLanguage(code);
    return code;
}

} // namespace

const char* getStringTableName(s32 index) {
    static constexpr const char* NAMES[TABLE_COUNT] = {"menu", "ingame", "helptext"};
    // For example, index 3 or -1 gives "<unknown>".
    return index >= 0 && index < TABLE_COUNT ? NAMES[index] : "<unknown>";
}

void loadStringTable(s32 index) {
    // A second call for a loaded sheet returns at once, keeping the first sheet and its language.
    if (index < 0 || index >= TABLE_COUNT || sheets()[index])
        return;
    const std::string path = utils::getDataRoot() + "localization/" + getStringTableName(index) + ".loc";
    auto sheet = std::make_unique<qx::loc::LocStr>(path, FALLBACK_LANGUAGE, false);
    if (language().empty()) {
        language() = chooseLanguage(*sheet);
    } else if (sheet->isLanguageSupported(language())) {
        sheet->setLanguage(language());
    } else if (!sheet->isLanguageSupported(FALLBACK_LANGUAGE)) {
        // The sheet is destroyed here and its slot stays null, so a later call tries to load it
        // again.
        return; // neither language: its texts read as empty
    }
    sheets()[index] = std::move(sheet);
}

qx::loc::LocStr* getStringTable(s32 index) {
    return index >= 0 && index < TABLE_COUNT ? sheets()[index].get() : nullptr;
}

void freeStringTables() {
    for (auto& sheet : sheets())
        sheet.reset();
    // Clearing the code makes the next loadStringTable choose the language again.
    language().clear();
}

const std::string& getLanguage() { return language(); }

} // namespace pibwren::loc
