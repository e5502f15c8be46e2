#pragma once
// The engine's sound-bank player: global settings (categories), sound banks
// (cues) and wave banks (audio files) in the text formats described in
// SoundBankFormat.md, played through voices of a sound system.
#include "qx/audio/player/SoundPlayer.h"
#include "qx/snd/SoundSystem.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qx::audio::player {

namespace bank {
struct Engine;
struct CueInstance;
} // namespace bank

class Xact3Cue : public SoundCue {
public:
    Xact3Cue(std::weak_ptr<bank::Engine> engine, std::shared_ptr<bank::CueInstance> cue, bool destroyWithObject);
    ~Xact3Cue() override;

    bool play() override;
    bool stop(bool immediate) override;
    bool pause() override;
    bool resume() override;
    s32 getState() override;

private:
    std::weak_ptr<bank::Engine> engine;
    std::shared_ptr<bank::CueInstance> cue;
    bool destroyWithObject; // only prepared: the cue ends with this object
};

class Xact3Player : public SoundPlayer {
public:
    // Files are read from fileSystemId, cues play on soundSystemId.
    explicit Xact3Player(s32 soundSystemId = 0, s32 fileSystemId = 0);
    ~Xact3Player() override;
    Xact3Player(const Xact3Player&) = delete;
    Xact3Player& operator=(const Xact3Player&) = delete;

    // Starts the engine with the categories of a settings file ("" for none).
    // False when already started, without a sound system, or for a settings
    // file that is missing, empty or malformed.
    bool init(const std::string& globalSettingsFile, s32 unused = 0);
    bool loadSoundBank(const std::string& file);
    // Wave banks are read whole through the file system either way.
    bool loadWaveBank(const std::string& file, bool memoryMapped);
    bool unloadSoundBank(const std::string& name);
    bool unloadAllSoundBanks();
    bool unloadWaveBank(const std::string& name);
    bool unloadAllWaveBanks();
    bool shutdown();
    // What the last failed init or load found wrong ("" when nothing).
    const std::string& getLastError() const { return lastError; }

    void update(f32 seconds) override;
    bool playCue(const std::string& name) override;
    SoundCuePtr playCueInstance(const std::string& name) override;
    bool stopCue(const std::string& name) override;
    bool hasCategory(const std::string& name) override;
    bool stopCategory(const std::string& name) override;
    bool pauseCategory(const std::string& name) override;
    bool resumeCategory(const std::string& name) override;
    bool setCategoryVolume(const std::string& name, f32 volume) override;

private:
    bool fail(const std::string& message);
    // Names the missing data file once (see qx/fs/MissingFiles.h), then fails.
    bool missing(const std::string& file);

    s32 soundSystemId;
    s32 fileSystemId;
    std::shared_ptr<bank::Engine> engine;
    std::string lastError;
};

} // namespace qx::audio::player
