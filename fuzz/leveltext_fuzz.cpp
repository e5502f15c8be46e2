// Level text files: read them, then look up a spread of levels.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "pibwren/menu/LevelTextDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using pibwren::levels::LevelID;
    pibwren::menu::LevelTextDatabase db;
    // A file that fails to load ends the run before any lookup is made.
    if (!db.load(qx::fuzz::putInput("leveltext.xml", data, size)))
        return 0;
    // Types 0 to 5, worlds 0 to 6 and numbers at and past the edges (negative, zero, the s32
    // maximum) give 6 x 7 x 7 = 294 ids per input.
    for (s32 type = 0; type <= 5; ++type)
        for (s32 world = 0; world <= 6; ++world)
            for (s32 number : {-1, 0, 1, 2, 3, 12, 2147483647}) {
                LevelID id(world, number, type, "");
                id.profile = type == 3 ? 1 : 5;
                // Traps whenever hasText disagrees with getText returning a non-empty text.
                if (db.hasText(id) != !db.getText(id).empty())
                    __builtin_trap();
                (void)db.allowsWildcard(id);
                (void)db.getTitle(id);
                (void)db.getMusic(id);
            }
    return 0;
}
