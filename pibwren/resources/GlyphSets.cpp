/*
 * Loads the five named glyph sets into the shared slots and maps names to set IDs and back. A
 * second call to loadGlyphSets frees the sets built before. freeGlyphSets leaves every slot null.
 * Both name lookups rely on kNames following the GlyphSetID order.
 */
#include "pibwren/resources/GlyphSets.h"

#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/glyph/Glyph.h"

namespace pibwren::resources {

std::array<qx::engine::glyph::GlyphSet*, GLYPH_SET_COUNT> glyphSets = {};

namespace {

// Indexed by GlyphSetID, so this order must match the enum or sets load under the wrong ID.
const char* const kNames[GLYPH_SET_COUNT] = {"smallfont", "badgefont", "font", "smallheader", "largefont"};
constexpr u16 kNoBreakSpace = 0x00A0;

} // namespace

void loadGlyphSets() {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    qx::engine::glyph::alphaThreshold = u8(hive->getInteger("pib.glyph.alpha_threshold"));
    // Frees the earlier sets first so that a reload does not leak them.
    freeGlyphSets();
    for (s32 id = 0; id < GLYPH_SET_COUNT; ++id) {
        const std::string name = kNames[id];
        const std::string file = utils::getDataRoot() + "localization/" + name + ".glyph";
        auto* set = new qx::engine::glyph::GlyphSet(file.c_str(), hive->getInteger("pib.glyph." + name + ".char_spacing"),
                                                    hive->getInteger("pib.glyph." + name + ".word_spacing"), 2);
        set->addBlankChar(kNoBreakSpace);
        glyphSets[id] = set;
    }
}

void freeGlyphSets() {
    for (auto*& set : glyphSets) {
        delete set;
        set = nullptr;
    }
}

GlyphSetID getGlyphSetFromName(const std::string& name) {
    for (s32 id = 0; id < GLYPH_SET_COUNT; ++id)
        if (name == kNames[id])
            return GlyphSetID(id);
    return GLYPH_FONT;
}

const char* getGlyphSetName(GlyphSetID id) {
    // Any ID out of range, negative ones included, gives the name of GLYPH_FONT, the same default
    // as getGlyphSetFromName.
    return id >= 0 && id < GLYPH_SET_COUNT ? kNames[id] : kNames[GLYPH_FONT];
}

} // namespace pibwren::resources
