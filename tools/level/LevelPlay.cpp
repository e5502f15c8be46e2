/*
 * Runs levels headless on an in-memory copy of a data folder, plays solution scripts on them and
 * compiles level sources. LevelPlayServices loads the files, puts audio on the null backend and
 * starts the game's services. placeLevel adds a compiled level at the path of its identity, and
 * start returns a driver that is already in play. SolutionPlayer drives that driver: play sends
 * each script line through run, and finish then checks the end state. compileLevel turns either a
 * text source or a compiled file into the compressed bytes that placeLevel takes.
 */
#include "tools/level/LevelPlay.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "pibwren/game/GameServices.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/sprites/MonsterSprite.h"
#include "platform/gfx/Device.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/sprites/Sprite.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "tools/level/LevelFile.h"

namespace tools::level {

using pibwren::game::GameWorld;
using pibwren::game::HeadlessDriver;
namespace fsys = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string and no
// error.
std::string readDiskFileBytes(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

LevelPlayServices::LevelPlayServices(const std::string& folder, const std::string& saveFolder) : dataFolder(folder) {
    pibwren::utils::initPaths();
    dataFiles = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    saveFiles = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    // One error code serves both walks, so a missing or unreadable folder ends its loop quietly
    // instead of throwing. A missing data folder then leaves fileCount at 0, which loaded()
    // reports.
    std::error_code ec;
    for (const auto& entry : fsys::recursive_directory_iterator(folder, ec)) {
        // Keys are stored relative to the folder with forward slashes, the same form as the keys
        // placeLevel adds.
        const std::string rel = fsys::relative(entry.path(), folder).generic_string();
        // Directories and everything below "audio/" are skipped, and skipped files are not
        // counted.
        if (!entry.is_regular_file() || rel.rfind("audio/", 0) == 0)
            continue;
        dataFiles->addFile(rel, readDiskFileBytes(entry.path()));
        ++fileCount;
    }
    // With no save folder, the save file system stays empty. Save files never count towards
    // fileCount.
    if (!saveFolder.empty())
        for (const auto& entry : fsys::recursive_directory_iterator(saveFolder, ec))
            if (entry.is_regular_file())
                saveFiles->addFile(fsys::relative(entry.path(), saveFolder).generic_string(),
                                   readDiskFileBytes(entry.path()));
    pibwren::utils::releaseConfigHive();
    // The backend in use is kept and restored by the destructor, so audio is on the null backend
    // only for this object's life.
    previousAudio = platform::audio::getBackend();
    platform::audio::setBackend(platform::audio::Backend::Null);
    pibwren::game::startServices(0);
}

LevelPlayServices::~LevelPlayServices() {
    // Teardown runs in this order: the game's globals go first, then the audio backend is put
    // back, then the cursor offsets are freed and the config is released.
    pibwren::game::destroyGlobals();
    platform::audio::setBackend(previousAudio);
    pibwren::game::PathCursor::freeOffsets();
    pibwren::utils::releaseConfigHive();
}

// The target folder is removed as a whole first, with errors ignored, so the disk ends up holding
// exactly the in-memory files. A failed flush returns false, leaving the files already written in
// place.
bool LevelPlayServices::writeSaves(const std::string& folder) const {
    std::error_code ec;
    fsys::remove_all(folder, ec);
    for (const std::string& path : saveFiles->filePaths()) {
        const fsys::path target = fsys::path(folder) / path;
        fsys::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary);
        out << saveFiles->contents(path);
        if (!out.flush())
            return false;
    }
    return true;
}

void LevelPlayServices::placeLevel(const pibwren::levels::LevelID& id, const std::string& levelFile,
                                   const std::string& sceneryPath) {
    // The level is added at the game's path for id plus ".piblevel". Scenery is added only when a
    // path was given and the file opens; otherwise it is skipped without an error.
    dataFiles->addFile(pibwren::levels::getLevelPath(id) + ".piblevel", levelFile);
    std::ifstream scenery(sceneryPath, std::ios::binary);
    if (!sceneryPath.empty() && scenery)
        dataFiles->addFile(pibwren::levels::getShoeboxPath(id),
                           std::string(std::istreambuf_iterator<char>(scenery), std::istreambuf_iterator<char>()));
}

std::unique_ptr<HeadlessDriver> LevelPlayServices::start(const pibwren::levels::LevelID& id, std::string& error,
                                                         u32 seed) {
    auto driver = std::make_unique<HeadlessDriver>(880, 660, seed);
    // A play draws every frame but never reads what the device was given.
    driver->device().setRecordVertexData(false);
    // Each world reads the cursor's offsets from the data root and frees them when it goes.
    pibwren::game::PathCursor::loadOffsets(dataFolder + "/");
    // A driver that fails to start is dropped here, and the caller gets null together with the
    // reason.
    if (!driver->start(id)) {
        error = "the level does not start";
        return nullptr;
    }
    // From the egg cam on, as the game goes: dismissing the READY panel begins play, and with
    // it the monsters start walking.
    driver->world->setState(GameWorld::STATE_EGG_CAM);
    // One tap of the menu action dismisses the READY panel. Up to 600 frames are then run,
    // stopping early if the driver leaves the game.
    driver->tap(&HeadlessDriver::Held::menuAction);
    for (s32 i = 0; i < 600 && driver->inGame && driver->world->state != GameWorld::STATE_PLAY; ++i)
        driver->step(1);
    if (driver->world->state != GameWorld::STATE_PLAY) {
        error = "play does not begin";
        return nullptr;
    }
    driver->step(1); // drawn
    // The interval is set only after the first drawn frame, so that every frame up to the start of
    // play was drawn.
    driver->drawInterval = PLAY_DRAW_INTERVAL;
    return driver;
}

// done() is tested before each step and once more at the end, so the result reflects the final
// frame. Leaving the game also ends the loop, in which case the result is whatever done() then
// says.
bool SolutionPlayer::stepUntil(const std::function<bool()>& done, s32 limit) {
    for (s32 i = 0; i < limit && !done() && driver.inGame; ++i)
        driver.step(1);
    return done();
}

bool SolutionPlayer::selected(const std::string& name) const {
    const pibwren::sprites::ItemSprite* item = driver.world->getSelectedItemSprite();
    // A missing selection counts as not selected. The name is compared with the progress store's
    // item name for the sprite's type.
    return item && pibwren::progress::getItemName(item->type) == name;
}

bool SolutionPlayer::run(const std::string& line, std::string& error) {
    // Maps key names to flags of Held: "key" taps one of them and "hold" sets it for a number of
    // frames.
    static const std::map<std::string, bool HeadlessDriver::Held::*> keys = {
        {"use", &HeadlessDriver::Held::use},           {"next", &HeadlessDriver::Held::next},
        {"previous", &HeadlessDriver::Held::previous}, {"cancel", &HeadlessDriver::Held::cancel},
        {"left", &HeadlessDriver::Held::left},         {"right", &HeadlessDriver::Held::right},
        {"up", &HeadlessDriver::Held::up},             {"down", &HeadlessDriver::Held::down},
    };
    std::istringstream in(line);
    std::string word, what;
    in >> word;
    GameWorld& w = *driver.world;
    if (word == "click" || word == "point") {
        s32 column = -1, row = -1;
        // A column and row are cells of 32 pixels, and the pointer goes to the cell's centre.
        // Column 3, row 2 becomes pixel (112, 80).
        if (!(in >> column >> row) || column < 0 || row < 0)
            return error = word + " wants a column and a row", false;
        // As a player does: the pointer rests there a frame before anything else.
        driver.pointAtLevel(column * 32 + 16, row * 32 + 16);
        driver.step(1);
        if (word == "click")
            driver.clickAtLevel(column * 32 + 16, row * 32 + 16);
    } else if (word == "key") {
        in >> what;
        const auto key = keys.find(what);
        if (key == keys.end())
            return error = "no key " + what, false;
        driver.tap(key->second);
    } else if (word == "hold") {
        // Down for the frames given, then up for one (the sucker pulls only while use is held).
        s32 frames = 0;
        in >> what;
        const auto key = keys.find(what);
        if (key == keys.end())
            return error = "no key " + what, false;
        if (!(in >> frames) || frames <= 0)
            return error = "hold wants a key and a count of frames", false;
        // "hold use 30" holds the key for 30 frames and then runs one released frame, 31 frames in
        // all.
        driver.held.*key->second = true;
        driver.step(frames);
        driver.held.*key->second = false;
        driver.step(1);
    } else if (word == "select") {
        // The next item until the named one is selected.
        in >> what;
        // Taps next at most one time more than there are items, stopping as soon as the named item
        // is selected.
        for (size_t i = 0; i <= w.items.sprites.size() && !selected(what); ++i)
            driver.tap(&HeadlessDriver::Held::next);
        if (!selected(what))
            return error = "no item " + what + " to select", false;
    } else if (word == "wait") {
        s32 frames = 0;
        if (!(in >> frames) || frames <= 0)
            return error = "wait wants a count of frames", false;
        driver.step(frames);
    } else if (word == "until") {
        in >> what;
        // "egg" is the only event an until line can wait for.
        if (what != "egg")
            return error = "no event " + what, false;
        const s32 before = w.eggsLeft;
        // Waits up to SOLUTION_MAX_WAIT frames for the egg count to drop. If it never drops, even
        // when the level ends first, the error reports Pib's pixel position and state.
        if (!stepUntil([&] { return w.eggsLeft < before || !driver.inGame; }) || w.eggsLeft == before) {
            return error = "no egg was taken; Pib stands at pixel " + std::to_string(w.hero->x) + ", " +
                           std::to_string(w.hero->y) + " in state " + std::to_string(w.hero->state),
                   false;
        }
    } else {
        return error = "no statement " + word, false;
    }
    // Any word after a complete statement fails it: "wait 30 x" gives "left over: x".
    return in >> what ? (error = "left over: " + what, false) : true;
}

bool SolutionPlayer::play(const std::string& script, std::string& error) {
    std::istringstream lines(script);
    std::string line;
    // Every line is numbered, skipped ones included, so an error names the line as it stands in
    // the script. A line holding only spaces, tabs or carriage returns counts as blank.
    for (s32 number = 1; std::getline(lines, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // This is checked before each statement, so a script whose level ended early fails at the
        // first line it could not run.
        if (!driver.inGame)
            return error = "the level left play before line " + std::to_string(number), false;
        if (!run(line, error))
            return error = "line " + std::to_string(number) + ": " + error, false;
    }
    return true;
}

bool SolutionPlayer::finish(std::string& error) {
    GameWorld& w = *driver.world;
    if (w.eggsLeft != 0)
        return error = std::to_string(w.eggsLeft) + " eggs left after the last line", false;
    // A bridge laid through a monster leaves it half buried in the ground: no
    // cell a monster covers may have become solid (a frozen one makes its own
    // cells solid, which is no fault).
    for (const auto* monster : w.monsters.sprites) {
        if (monster->markedX >= 0)
            continue;
        // Each monster covers a 64-pixel square, tested at four cell corners in 32-pixel steps. A
        // monster at (64, 96) tests cells (2, 3), (3, 3), (2, 4) and (3, 4), comparing only the
        // terrain bits.
        for (s32 y = monster->y; y < monster->y + 64; y += 32)
            for (s32 x = monster->x; x < monster->x + 64; x += 32)
                if ((w.getAttribute(x, y) & pibwren::levels::ATTR_TERRAIN_MASK) == pibwren::levels::ATTR_SOLID)
                    return error = "a monster stands in solid ground at cell (" + std::to_string(x / 32) + ", " +
                                   std::to_string(y / 32) + "): something was built through it",
                           false;
    }
    // The level counts as ended once the driver records a flow state, allowing up to
    // SOLUTION_MAX_WAIT frames.
    if (!stepUntil([&] { return !driver.flowStates.empty(); }))
        return error = "the level did not end", false;
    return true;
}

// The text form is tried first. Both reasons are kept so the message can name why each reading
// failed.
bool compileLevel(const std::string& fileBytes, std::string& compiled, std::string& error) {
    LevelFile level;
    std::string textError, fileError, bytes;
    if (parseText(fileBytes, level, textError)) {
        compiled = pack(encode(level));
        return true;
    }
    if (unpack(fileBytes, bytes, fileError) && decode(bytes, level, fileError)) {
        // A valid compiled file is returned byte for byte, not re-packed; unpack and decode serve
        // only to check it.
        compiled = fileBytes;
        return true;
    }
    error = "neither a level source (" + textError + ") nor a level file (" + fileError + ")";
    return false;
}

} // namespace tools::level
