#pragma once
// The texts that go with each level: its title, the help text shown before
// it is played, its music, whether a wildcard may skip it and whether it is
// a learn level. They come from one XML file, "localization/leveltext.xml"
// (format: LevelTextFormat.md), read once by the main menu. Title and text
// are keys of the "helptext" sheet, not texts, so one file serves every
// language.
//
// Entries are kept per world (1 to 5) and level number, apart for the
// standard levels and for the bonus levels; local, online and test levels
// look in the bonus maps.
#include <array>
#include <map>
#include <string>

#include "pibwren/levels/LevelID.h"
#include "qx/code/Types.h"

namespace qx::xml {
class XmlNode;
}

namespace pibwren::menu {

struct LevelText {
    std::string title; // "helptext" key
    std::string text;  // "helptext" key
    std::string music; // playlist name below "audio/music/"
    bool allowWildcard = true;
    bool learnLevel = false;
};

class LevelTextDatabase {
public:
    static constexpr s32 WORLD_COUNT = 5;
    using LevelMap = std::map<s32, LevelText>;

    // False when the file cannot be read or its root is not "leveltext".
    // A second load adds the entries of numbers not yet held.
    bool load(const std::string& path);
    // The same for a parsed document's root element.
    bool load(const qx::xml::XmlNode* root);

    // False for an id the lookups do not take; true for a level without entry.
    bool allowsWildcard(const levels::LevelID& id) const;
    // The level has an entry with a non-empty text key.
    bool hasText(const levels::LevelID& id) const;
    // The entry's field; "" for an id the lookups do not take or a level without entry.
    std::string getTitle(const levels::LevelID& id) const;
    std::string getText(const levels::LevelID& id) const;
    std::string getMusic(const levels::LevelID& id) const;

    // A standard, bonus, local (of a profile 0 to 3), online or test level of
    // world 1 to 5; never a cut-scene.
    static bool isValidLookup(const levels::LevelID& id);

    std::array<LevelMap, WORLD_COUNT> standard;
    std::array<LevelMap, WORLD_COUNT> bonus;

private:
    const LevelText* find(const levels::LevelID& id) const;
};

} // namespace pibwren::menu
