#pragma once
// The game's three localisation sheets, 0 "menu", 1 "ingame" and
// 2 "helptext" ("localization/<name>.loc" below the data root), and the game
// language they share. The first sheet loaded fixes the language for the
// run: the platform's game language when it names one, else the system's
// language, each only when the sheet has texts in it, else English. A later
// sheet without that language shows its English texts; one that has neither
// is not kept, so its texts read as empty.
#include <string>

#include "qx/code/Types.h"

namespace qx::loc {
class LocStr;
}

namespace pibwren::loc {

enum StringTableID : s32 {
    TABLE_MENU = 0,
    TABLE_INGAME = 1,
    TABLE_HELPTEXT = 2,
    TABLE_COUNT = 3,
};

// "menu", "ingame", "helptext"; "<unknown>" for any other index.
const char* getStringTableName(s32 index);

// Loads the sheet when it is not loaded yet.
void loadStringTable(s32 index);
// Null when not loaded.
qx::loc::LocStr* getStringTable(s32 index);
// Deletes the three sheets; the next sheet loaded chooses the language again.
void freeStringTables();
// The game language's two-letter code; "" before the first sheet.
const std::string& getLanguage();

} // namespace pibwren::loc
