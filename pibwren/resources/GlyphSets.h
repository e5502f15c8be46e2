#pragma once
// The game's five glyph sets (bitmap fonts) that menus, the HUD and the
// screens draw text with. They are loaded once at start-up from
// "localization/<name>.glyph" with their spacing from the configuration and
// freed at shutdown; users index the array with a GlyphSetID.
#include <array>
#include <string>

#include "qx/engine/glyph/GlyphSet.h"

namespace pibwren::resources {

enum GlyphSetID : s32 {
    GLYPH_SMALLFONT = 0,
    GLYPH_BADGEFONT = 1,
    GLYPH_FONT = 2,
    GLYPH_SMALLHEADER = 3,
    GLYPH_LARGEFONT = 4,
    GLYPH_SET_COUNT = 5,
};

// One slot per GlyphSetID; null while not loaded.
extern std::array<qx::engine::glyph::GlyphSet*, GLYPH_SET_COUNT> glyphSets;

// Sets the glyph alpha threshold from "pib.glyph.alpha_threshold", then
// loads each set with character spacing "pib.glyph.<name>.char_spacing",
// word width "pib.glyph.<name>.word_spacing" and line spacing 2, and makes
// the no-break space draw as a blank. Sets loaded before are replaced.
void loadGlyphSets();
void freeGlyphSets();

// "smallfont", "badgefont", "font", "smallheader", "largefont" by exact
// match; any other name gives GLYPH_FONT.
GlyphSetID getGlyphSetFromName(const std::string& name);
const char* getGlyphSetName(GlyphSetID id);

} // namespace pibwren::resources
