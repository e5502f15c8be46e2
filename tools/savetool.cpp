// Writes a player's save files from a readable profile text and dumps them
// back; the files and the text form are described in tools/save/SaveFormat.md
// and in --help. The files are written and read by the game's own progress
// store, so the tool always agrees with the game.
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/str/Utf.h"
#include "tools/formats/ToolMain.h"

namespace {

using pibwren::progress::ProgressStore;
namespace fsys = std::filesystem;

// Printed to stdout for a help request, and to stderr with exit code 2 for any other unrecognised
// command line.
const char* kHelp =
    "usage: savetool compile PROFILE FOLDER   write the save files of a profile text below FOLDER\n"
    "       savetool dump FOLDER [PROFILE]    write the current profile below FOLDER as text\n"
    "\n"
    "FOLDER holds the save root \"savedata/\". Profile text: one field a line, 'NAME VALUE...';\n"
    "blank lines and lines starting with '#' are skipped; fields not given keep a fresh\n"
    "start's value. See tools/save/SaveFormat.md for every field.\n"
    "  slot N                          0 to 3, or 5 for no profile (first)\n"
    "  name TEXT                       the profile's name (UTF-8, the rest of the line)\n"
    "  wildcards 2 / current_world 1 / music_volume 75 / fullscreen 1 ...\n"
    "  completed.1 1 1 0 ...           a per-level array of world 1\n"
    "  sun_spot standard 1 6           a spot found (kind, world, level)\n";

// Maps profile-text field names to places in one ProgressStore. Numbers and flags point straight
// at members; lists go through getter and setter closures. Each entry refers into the store, so a
// Fields is used only between createProgressStore and destroyProgressStore.
struct Fields {
    std::map<std::string, s32*> numbers;
    std::map<std::string, bool*> flags;
    std::map<std::string, std::function<std::vector<s32>()>> getLists;
    std::map<std::string, std::function<void(const std::vector<s32>&)>> setLists;
};

// The getter widens each element to s32. The setter writes at most N values: surplus values in the
// text are ignored, and a shorter list leaves the remaining elements unchanged. With N = 3, "1 0"
// sets only the first two.
template <typename T, size_t N>
void addList(Fields& f, const std::string& name, std::array<T, N>& values) {
    f.getLists[name] = [&values] { return std::vector<s32>(values.begin(), values.end()); };
    f.setLists[name] = [&values](const std::vector<s32>& v) {
        for (size_t i = 0; i < N && i < v.size(); ++i)
            values[i] = static_cast<T>(v[i]);
    };
}

// Bounded by the vector's current size; the setter never resizes it, so surplus values are
// dropped.
template <typename T>
void addList(Fields& f, const std::string& name, std::vector<T>& values) {
    f.getLists[name] = [&values] { return std::vector<s32>(values.begin(), values.end()); };
    f.setLists[name] = [&values](const std::vector<s32>& v) {
        for (size_t i = 0; i < values.size() && i < v.size(); ++i)
            values[i] = static_cast<T>(v[i]);
    };
}

// The map keys are the names used in the profile text. Because std::map keeps them sorted, dump
// writes each group in name order.
Fields fieldsOf(ProgressStore& s) {
    Fields f;
    f.numbers = {{"wildcards", &s.wildcards},
                 {"current_world", &s.currentWorld},
                 {"current_level", &s.currentLevel},
                 {"reserved_setting", &s.reservedSetting},
                 {"visual_effects_level", &s.visualEffectsLevel},
                 {"eggs_collected", &s.eggsCollected},
                 {"monsters_frozen", &s.monstersFrozen},
                 {"ghosts_trapped", &s.ghostsTrapped},
                 {"snails_sucked", &s.snailsSucked},
                 {"music_volume", &s.musicVolume},
                 {"sfx_volume", &s.sfxVolume},
                 {"current_level_type", &s.currentLevelType},
                 {"current_bonus_world", &s.currentBonusWorld},
                 {"stats_version", &s.global.statsVersion}};
    f.flags = {{"music_on", &s.musicOn},           {"sfx_on", &s.sfxOn},
               {"all_complete_seen", &s.allCompleteSeen}, {"ending_seen", &s.endingSeen},
               {"fullscreen", &s.fullscreen},      {"rumble", &s.rumble},
               {"fullscreen_taken", &s.profile.fullscreenTaken}, {"group_member", &s.global.groupMember}};
    addList(f, "cut_scene_seen", s.cutSceneSeen);
    addList(f, "last_level", s.lastLevel);
    addList(f, "bonus_reached", s.bonusReached);
    addList(f, "current_bonus_level", s.currentBonusLevel);
    // Per-world lists get a 1-based suffix: world index 0 becomes "completed.1".
    for (s32 w = 0; w < pibwren::progress::WORLD_COUNT; ++w) {
        const std::string suffix = "." + std::to_string(w + 1);
        addList(f, "wildcard_used" + suffix, s.wildcardUsed[w]);
        addList(f, "completed" + suffix, s.completed[w]);
        addList(f, "start_count" + suffix, s.startCount[w]);
        addList(f, "bonus_completed" + suffix, s.bonusCompleted[w]);
        addList(f, "bonus_wildcard_used" + suffix, s.bonusWildcardUsed[w]);
        addList(f, "bonus_start_count" + suffix, s.bonusStartCount[w]);
    }
    return f;
}

// nullptr for any other name, which compile uses to fall through to the unknown-field error. dump
// calls it only with the two known names.
std::map<pibwren::levels::LevelID, bool>* spotsOf(ProgressStore& s, const std::string& field) {
    return field == "sun_spot" ? &s.sunSpots : field == "snow_spot" ? &s.snowSpots : nullptr;
}

// Copies every file of the memory file system below folder, and back.
void writeTree(const qx::fs::MemoryFileSystem& files, const std::vector<std::string>& names, const fsys::path& folder) {
    // Names absent from the memory file system are skipped, so only files that exist there are
    // copied.
    for (const std::string& name : names) {
        if (!files.hasFile(name))
            continue;
        // Creates the parent folders first. A failed write throws, and main reports it.
        fsys::create_directories((folder / name).parent_path());
        if (!tools::writeFile((folder / name).string(), files.contents(name)))
            throw std::runtime_error("cannot write " + (folder / name).string());
    }
}

// The global save file under the save root, plus the four per-profile files built from the slot's
// base path. compile uses them for one slot, dump for every slot.
std::vector<std::string> saveNames(s32 slot) {
    const std::string base = pibwren::progress::getProfileBasePath(slot);
    return {pibwren::utils::getSaveRoot() + "global/global.sav", base + ".sav", base + "_extra.sav",
            base + "_sunspots.sav", base + "_wintersale.sav"};
}

int compile(const std::string& text, const fsys::path& folder) {
    // An in-memory save file system, from which writeTree later copies the written files.
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    std::istringstream lines(text);
    std::string line;
    // With no slot line the slot stays NO_PROFILE; a later slot line overrides an earlier one.
    s32 lineNumber = 0, slot = pibwren::progress::NO_PROFILE;
    // The slot comes first: it selects the files the other fields go to.
    std::vector<std::pair<s32, std::string>> body;
    // First pass: collects the slot and keeps every other meaningful line with its line number for
    // the second pass.
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string field;
        words >> field;
        if (field == "slot")
            words >> slot;
        else
            body.emplace_back(lineNumber, line);
    }
    // The store is created, given its profile and reset before any field is applied, so fields
    // missing from the text keep a fresh start's values.
    pibwren::progress::createProgressStore();
    pibwren::progress::selectProfile(slot);
    ProgressStore& store = *pibwren::progress::getProgressStore();
    store.resetToDefaults();
    Fields fields = fieldsOf(store);
    for (const auto& [number, text] : body) {
        std::istringstream words(text);
        std::string field;
        words >> field;
        // Reports the line and returns exit code 1, which compile passes straight back to main.
        auto fail = [&, n = number](const std::string& why) {
            std::cerr << "savetool: line " << n << ": " << why << "\n";
            return 1;
        };
        if (field == "name") {
            std::string rest;
            // The name is the rest of the line after leading blanks. It is converted to UTF-16,
            // then passed through limitProfileName.
            std::getline(words >> std::ws, rest);
            store.profile.name = pibwren::progress::limitProfileName(qx::str::utf8ToUtf16(rest));
        } else if (fields.numbers.count(field)) {
            // Reads straight into the store member; a missing or non-numeric value fails the line,
            // and words after it are ignored.
            if (!(words >> *fields.numbers[field]))
                return fail("a number is missing");
        } else if (fields.flags.count(field)) {
            s32 value = 0;
            // Any nonzero number sets the flag.
            if (!(words >> value))
                return fail("0 or 1 is missing");
            *fields.flags[field] = value != 0;
        } else if (fields.setLists.count(field)) {
            std::vector<s32> values;
            // Reads numbers until the first word that is not one; the setter then applies as many
            // as fit.
            for (s32 v; words >> v;)
                values.push_back(v);
            fields.setLists[field](values);
        } else if (auto* spots = spotsOf(store, field)) {
            std::string type, world;
            s32 level = 0;
            words >> type >> world >> level;
            // std::stoi throws on a non-numeric world, and main reports the exception. Only spots
            // already present in the store's map can be marked found.
            pibwren::levels::LevelID id(std::stoi(world), level, pibwren::levels::getLevelTypeFromName(type), "");
            if (!spots->count(id))
                return fail("no such spot");
            (*spots)[id] = true;
        } else {
            return fail("unknown field '" + field + "'");
        }
    }
    // Saves the store, stores the current profile, copies the slot's files out, then destroys the
    // store; the Fields pointers are not used after this.
    store.save();
    pibwren::progress::storeCurrentProfile();
    writeTree(*files, saveNames(slot), folder);
    pibwren::progress::destroyProgressStore();
    return 0;
}

std::string dump(const fsys::path& folder) {
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    // Every existing save file of slots 0 to 3 and 5 goes into memory before the store is created,
    // so the store created next finds them.
    for (s32 slot : {0, 1, 2, 3, 5})
        for (const std::string& name : saveNames(slot))
            if (std::string bytes; tools::readFile((folder / name).string(), bytes))
                files->addFile(name, bytes);
    pibwren::progress::createProgressStore();
    ProgressStore& store = *pibwren::progress::getProgressStore();
    std::ostringstream out;
    // Writes lines in the form compile reads back: slot, name, numbers, flags, lists, spots.
    out << "slot " << pibwren::progress::getCurrentProfileIndex() << "\n";
    out << "name " << qx::str::utf16ToUtf8(store.profile.name) << "\n";
    Fields fields = fieldsOf(store);
    for (const auto& [name, value] : fields.numbers)
        out << name << " " << *value << "\n";
    for (const auto& [name, value] : fields.flags)
        out << name << " " << (*value ? 1 : 0) << "\n";
    for (const auto& [name, get] : fields.getLists) {
        out << name;
        for (s32 v : get())
            out << " " << v;
        out << "\n";
    }
    // Only found spots are written; compile marks the listed ones and leaves the others at their
    // defaults.
    for (const char* kind : {"sun_spot", "snow_spot"})
        for (const auto& [id, found] : *spotsOf(store, kind))
            if (found)
                out << kind << " " << pibwren::levels::getLevelTypeName(id.levelType) << " " << id.world << " "
                    << id.levelNumber << "\n";
    pibwren::progress::destroyProgressStore();
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kHelp;
        return 0;
    }
    // Runs only after the help check, so help needs no paths.
    pibwren::utils::initPaths();
    try {
        if (command == "compile" && argc == 4) {
            std::string text;
            if (!tools::readFile(argv[2], text)) {
                std::cerr << "savetool: cannot read " << argv[2] << "\n";
                return 1;
            }
            // argv[3] is the FOLDER below which the save files are written.
            return compile(text, argv[3]);
        }
        if (command == "dump" && (argc == 3 || argc == 4)) {
            const std::string text = dump(argv[2]);
            if (argc == 3) {
                std::cout << text;
                return 0;
            }
            // With a PROFILE argument, the text goes to that file instead of stdout.
            return tools::writeFile(argv[3], text) ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "savetool: " << e.what() << "\n";
        return 1;
    }
    // Unknown commands and wrong argument counts end here with exit code 2.
    std::cerr << kHelp;
    return 2;
}
