/*
 * Reads the level-text XML into per-world maps and answers lookups by level id. load walks the
 * "world" children of a "leveltext" root, turns each world name into an index, and hands each
 * child either to parseBonus (for "bonus" elements) or to parseLevel, which fills the standard
 * map. parseLevel keeps the first entry for a number, so a repeated number, within one file or
 * from a second load, never overwrites. Every lookup goes through find, which rejects ids that
 * isValidLookup refuses and uses the standard maps for LEVEL_STANDARD and the bonus maps for every
 * other accepted type.
 */
#include "pibwren/menu/LevelTextDatabase.h"

#include <vector>

#include "qx/code/ErrorStatus.h"
#include "qx/fs/FileFunctions.h"
#include "qx/str/Parse.h"
#include "qx/xml/XmlDocument.h"

namespace pibwren::menu {

namespace {

// The position in this list is the world index, so "forestfalls" is index 0, which find reaches
// with world 1.
constexpr const char* kWorldNames[LevelTextDatabase::WORLD_COUNT] = {"forestfalls", "creepycastle", "slimysewer",
                                                                       "bubblebarrage", "testlab"};

// Returns -1 for an unknown name; load then skips that whole world element.
s32 worldIndex(const std::string& name) {
    for (s32 i = 0; i < LevelTextDatabase::WORLD_COUNT; ++i)
        if (name == kWorldNames[i])
            return i;
    return -1;
}

void parseLevel(const qx::xml::XmlNode& element, LevelTextDatabase::LevelMap& levels) {
    qx::code::ErrorStatus status;
    const s32 number = qx::str::parseS32(element.getAttribute("number"), &status);
    // A number that fails to parse, or one already held in this map, leaves the element unread.
    if (status.isError() || levels.count(number))
        return;
    LevelText entry;
    // One status for both flags: after a bad "allow_wildcard" the learn
    // flag reads false whatever it says.
    const std::string& wildcard = element.getAttribute("allow_wildcard");
    // An absent attribute keeps the default true.
    if (!wildcard.empty())
        entry.allowWildcard = qx::str::parseBool(wildcard, &status);
    const std::string& learn = element.getAttribute("learn_level");
    if (!learn.empty())
        entry.learnLevel = qx::str::parseBool(learn, &status);
    entry.title = element.getAttribute("title");
    entry.text = element.getAttribute("text");
    entry.music = element.getAttribute("music");
    // A number alone leaves the level without entry.
    if (entry.title.empty() && entry.text.empty() && entry.music.empty() && wildcard.empty() && learn.empty())
        return;
    levels.emplace(number, std::move(entry));
}

// Every child is a bonus level; a nested "bonus" adds its own children in
// its place. Walked with a stack of its own, however deep the nesting.
void parseBonus(const qx::xml::XmlNode& bonus, LevelTextDatabase::LevelMap& levels) {
    // Each stack slot holds the next node to visit at one nesting depth; the bottom slot is the
    // outer bonus element's own children.
    std::vector<const qx::xml::XmlNode*> pending{bonus.firstChild};
    while (!pending.empty()) {
        const qx::xml::XmlNode* child = pending.back();
        // A null slot means that depth is exhausted, so the walk falls back to the enclosing
        // level.
        if (!child) {
            pending.pop_back();
            continue;
        }
        // The slot advances before any descent, so the parent's next sibling is read after the
        // nested children. For children A, bonus(B), C the stack goes [A], [bonus], [C,B],
        // [C,null], [C], [null], [], and the order read is A, B, C.
        pending.back() = child->nextSibling;
        if (child->name == "bonus")
            pending.push_back(child->firstChild);
        else
            parseLevel(*child, levels);
    }
}

} // namespace

bool LevelTextDatabase::load(const std::string& path) {
    const qx::xml::XmlDocument document(path, qx::fs::DATA_FILE_SYSTEM);
    return load(document.getRoot());
}

bool LevelTextDatabase::load(const qx::xml::XmlNode* root) {
    if (!root || root->name != "leveltext")
        return false;
    // Non-"world" children and unknown world names are skipped; the result is still true even when
    // nothing was read.
    for (const qx::xml::XmlNode* world = root->firstChild; world; world = world->nextSibling) {
        if (world->name != "world")
            continue;
        const s32 index = worldIndex(world->getAttribute("name"));
        if (index < 0)
            continue;
        for (const qx::xml::XmlNode* child = world->firstChild; child; child = child->nextSibling) {
            if (child->name == "bonus")
                parseBonus(*child, bonus[size_t(index)]);
            else
                parseLevel(*child, standard[size_t(index)]);
        }
    }
    return true;
}

bool LevelTextDatabase::isValidLookup(const levels::LevelID& id) {
    // Relies on the order of the level types: anything from LEVEL_STANDARD to LEVEL_TEST is
    // accepted, except LEVEL_CUTSCENE.
    if (id.levelType < levels::LEVEL_STANDARD || id.levelType > levels::LEVEL_TEST ||
        id.levelType == levels::LEVEL_CUTSCENE)
        return false;
    if (id.world < 1 || id.world > WORLD_COUNT)
        return false;
    // Only local levels have their profile checked, and only against the upper bound 3.
    return id.levelType != levels::LEVEL_LOCAL || id.profile <= 3;
}

const LevelText* LevelTextDatabase::find(const levels::LevelID& id) const {
    if (!isValidLookup(id))
        return nullptr;
    // World 1 maps to index 0; every accepted type other than standard reads the bonus maps.
    const LevelMap& levels = (id.levelType == levels::LEVEL_STANDARD ? standard : bonus)[size_t(id.world - 1)];
    const auto it = levels.find(id.levelNumber);
    return it == levels.end() ? nullptr : &it->second;
}

bool LevelTextDatabase::allowsWildcard(const levels::LevelID& id) const {
    // Kept apart from find's null result because a valid id without an entry allows the wildcard,
    // while an invalid id does not.
    if (!isValidLookup(id))
        return false;
    const LevelText* entry = find(id);
    return !entry || entry->allowWildcard;
}

bool LevelTextDatabase::hasText(const levels::LevelID& id) const {
    const LevelText* entry = find(id);
    return entry && !entry->text.empty();
}

std::string LevelTextDatabase::getTitle(const levels::LevelID& id) const {
    const LevelText* entry = find(id);
    return entry ? entry->title : std::string();
}

std::string LevelTextDatabase::getText(const levels::LevelID& id) const {
    const LevelText* entry = find(id);
    return entry ? entry->text : std::string();
}

std::string LevelTextDatabase::getMusic(const levels::LevelID& id) const {
    const LevelText* entry = find(id);
    return entry ? entry->music : std::string();
}

} // namespace pibwren::menu
