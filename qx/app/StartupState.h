#pragma once
// A 24-byte record of how far the last start got. Each start reads the record
// the previous run left (clean shutdown or not; new installation, upgrade or
// normal start), then overwrites it step by step.
//
// Record (little-endian): "SST\0", u32 format 1, u32 CRC-32 of the 12 body
// bytes, then s32 version number, s32 revision, s32 step.
#include <string>

#include "qx/code/Types.h"

namespace qx::app {

class StartupState {
public:
    // Steps.
    static constexpr s32 STEP_NONE = 0;  // no previous record
    static constexpr s32 STEP_PRE_INIT = 1;
    static constexpr s32 STEP_SYSTEM_INIT = 2;
    static constexpr s32 STEP_CLIENT_INIT = 3;
    static constexpr s32 STEP_RUNNING = 4;
    static constexpr s32 STEP_IN_BACKGROUND = 5;
    static constexpr s32 STEP_SHUTDOWN = 6;
    static constexpr s32 STEP_INVALID = 8;  // previous record unreadable

    // Installation types.
    static constexpr s32 INSTALL_NEW = 0;
    static constexpr s32 INSTALL_UPGRADE = 1;
    static constexpr s32 INSTALL_NORMAL = 2;
    static constexpr s32 INSTALL_UNKNOWN = 4;

    static constexpr s32 RECORD_SIZE = 24;

    StartupState(s32 versionNumber, s32 revision);
    virtual ~StartupState() = default;
    StartupState(const StartupState&) = delete;
    StartupState& operator=(const StartupState&) = delete;

    // readPrevious, then writeStep(STEP_PRE_INIT).
    void init();
    // Writes the record for this build and step; a failed write is ignored.
    void writeStep(s32 step);
    // Reads the previous record and sets the previous step and install type.
    void readPrevious();

    s32 getVersionNumber() const { return versionNumber_; }
    s32 getRevision() const { return revision_; }
    s32 getPreviousStep() const { return previousStep_; }
    s32 getInstallType() const { return installType_; }

    static std::string getStepName(s32 step);
    static std::string getInstallTypeName(s32 type);
    static s32 parseStepName(const std::string& name);
    static s32 parseInstallTypeName(const std::string& name);
    static bool isValidStep(s32 step) { return step < 8; }

    // The 24 bytes for a version number, revision and step.
    static std::string buildRecord(s32 versionNumber, s32 revision, s32 step);

protected:
    virtual bool writeData(const u8* bytes, s32 size) = 0;
    // Succeeds only when exactly size bytes were read.
    virtual bool readData(u8* buffer, s32 size) = 0;

private:
    s32 versionNumber_;
    s32 revision_;
    s32 previousStep_ = STEP_NONE;
    s32 installType_ = INSTALL_UNKNOWN;
};

// Keeps the record in the file of the config home (platform/folders:
// $XDG_CONFIG_HOME, else ~/.config) + "Quorrin/Games/" + the valid
// application name + "/startupstate".
class StartupStateWin : public StartupState {
public:
    // Builds the record path, then init.
    StartupStateWin(s32 versionNumber, s32 revision, const std::string& appName);

    // "" when no configuration folder is known.
    const std::string& getRecordPath() const { return recordPath_; }
    static std::string recordPathFor(const std::string& appName);

protected:
    // Replaces the file as a whole (written aside, then renamed over it).
    bool writeData(const u8* bytes, s32 size) override;
    bool readData(u8* buffer, s32 size) override;

private:
    std::string recordPath_;
};

} // namespace qx::app
