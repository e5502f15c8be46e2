#pragma once
// Playing a shipped level headless as the suite and the solver do: the
// program's services on the built data folder (held in memory; no audio),
// the level placed where the game opens it under its identity, started by
// the headless driver with its fixed seeds, and solution scripts run on it
// line by line (the ".solution" form of LevelFormat.md).
#include <functional>
#include <memory>
#include <string>

#include "pibwren/game/HeadlessDriver.h"
#include "platform/audio/Device.h"
#include "pibwren/levels/LevelID.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

namespace tools::level {

// Frames an `until` line or the level's end may take before a solution fails.
constexpr s32 SOLUTION_MAX_WAIT = 1800;
// A started level draws one frame in this many: the game never reads what
// was drawn, and a drawn frame costs several times an update on the null
// device, yet each part of a play still goes through the drawing code.
constexpr s32 PLAY_DRAW_INTERVAL = 60;

// The services a level needs in play, for the life of the object: paths,
// the data folder in memory (its audio left out), a save folder in memory
// (empty, or a copy of the files below saveFolder on disk, which the
// progress store then reads as the program does) and the game's own services
// as the program makes them (sound on the null device), which the drivers it
// starts share.
class LevelPlayServices {
public:
    explicit LevelPlayServices(const std::string& dataFolder, const std::string& saveFolder = "");
    ~LevelPlayServices();
    LevelPlayServices(const LevelPlayServices&) = delete;
    LevelPlayServices& operator=(const LevelPlayServices&) = delete;

    // Some file was read from the data folder.
    bool loaded() const { return fileCount > 0; }
    // Places a compiled level (the compressed file) where the game opens `id`,
    // with the scenery file found beside the source path, when there is one.
    void placeLevel(const pibwren::levels::LevelID& id, const std::string& levelFile,
                    const std::string& sceneryPath = "");
    // Starts the level as the suite plays it: the driver starts it, play
    // begins at once and one frame is drawn; later frames are drawn one in
    // PLAY_DRAW_INTERVAL. The seed feeds the game's random draws (such as
    // the monsters' start frames); a solution must win under any. Null with the reason when it did not start.
    std::unique_ptr<pibwren::game::HeadlessDriver> start(const pibwren::levels::LevelID& id, std::string& error,
                                                         u32 seed = pibwren::game::HeadlessDriver::SEED);

    // Writes the save folder's files below `folder` on disk, replacing what was there.
    bool writeSaves(const std::string& folder) const;

    qx::fs::MemoryFileSystem& files() { return *dataFiles; }
    const std::string& folder() const { return dataFolder; }

private:
    std::string dataFolder;
    std::shared_ptr<qx::fs::MemoryFileSystem> dataFiles, saveFiles;
    size_t fileCount = 0;
    platform::audio::Backend previousAudio = platform::audio::Backend::Sdl;
};

// Runs solution lines on a started level.
class SolutionPlayer {
public:
    explicit SolutionPlayer(pibwren::game::HeadlessDriver& driver) : driver(driver) {}

    // One statement; false with the reason when it cannot be run or its wait ran out.
    bool run(const std::string& line, std::string& error);
    // Every line of a script (blank and '#' lines skipped); the error names the line.
    bool play(const std::string& script, std::string& error);
    // Steps until done() or `limit` frames ran; whether done() holds.
    bool stepUntil(const std::function<bool()>& done, s32 limit = SOLUTION_MAX_WAIT);
    // After the script: every egg taken, no monster buried in ground built
    // through it, and the level left within the wait.
    bool finish(std::string& error);

private:
    bool selected(const std::string& name) const;
    pibwren::game::HeadlessDriver& driver;
};

// A source or compiled level file: the compiled (compressed) bytes. Sources
// are told by their text's first word.
bool compileLevel(const std::string& fileBytes, std::string& compiled, std::string& error);

} // namespace tools::level
