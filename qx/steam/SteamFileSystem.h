#pragma once
// The save file system on the online platform's cloud storage. An open file
// is held whole in memory: opening loads it, reads and writes work on the
// copy, and closing (when the last FilePtr goes) writes it back when it was
// opened for writing. Without cloud storage the files live on disk below the
// save root of the data file system (identifier 0). Only the cloud's unnamed
// root can be listed.
//
// Reads and writes that fail with an error that can pass (EINTR, EAGAIN,
// EBUSY) are tried again a few times, briefly; any other error fails at once.
// A failed write leaves the previous file as it was. Why the last call failed
// is kept for the caller's messages (getLastError), and where a file is kept
// on disk (getDiskPath): the save code tells the player, in its own words.
#include <memory>
#include <string>

#include "qx/fs/FileSystem.h"

namespace platform::online {
class RemoteStorage;
}

namespace qx::fs {

class SteamFileSystem : public FileSystem {
public:
    // Constructs and registers under identifier; empty when registration
    // fails. storage may be null (local files).
    static std::shared_ptr<SteamFileSystem> create(s32 identifier, platform::online::RemoteStorage* storage);
    ~SteamFileSystem() override;

    // Reads and writes failing with an error that can pass are tried this
    // many times, waiting kRetryStepMs longer before each new attempt
    // (20 + 40 + 60 ms at most for one file).
    static constexpr s32 kAttempts = 4;
    static constexpr u32 kRetryStepMs = 20;
    // Whether an errno may pass when tried again.
    static bool canPass(s32 error);

    bool capability1() override { return true; }
    bool capability3() override { return true; }

    using FileSystem::getFileContent;

    bool open(const FilePtr& file, const std::string& path, s32 mode) override;
    bool close(File* file) override;
    s32 read(const FilePtr& file, void* buffer, s32 size) override;
    s32 write(const FilePtr& file, const void* buffer, s32 size) override;
    bool seek(const FilePtr& file, s32 offset, s32 origin) override;
    s32 getPosition(const FilePtr& file) override;
    s32 getLength(const FilePtr& file) override;
    bool openDir(const DirPtr& dir, const std::string& path, const std::string& filter) override;
    bool closeDir(Dir* dir) override;
    bool readDir(const DirPtr& dir, DirEntry& entry) override;
    bool fileExists(const std::string& path) override;
    // A look that fails for another reason than "no such file" is FAILED:
    // the file may well be there.
    FileLook lookAtFile(const std::string& path, s32& error) override;
    bool destroyFile(const std::string& path) override;
    // Whole-file copies and renames within the save folder or the cloud. A
    // move is a rename in both modes, so a file of any size moves whole; the
    // destination is replaced atomically.
    bool copyFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    bool moveFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    // The errno of the last open, close or move that read, wrote or moved a
    // file; 0 when it succeeded (ENOENT for a file that must exist and does
    // not; EFBIG for one too large to hold).
    s32 getLastError() override { return lastError; }
    // The disk path of a save name, in either mode; the name when it has none.
    std::string getDiskPath(const std::string& name) override;
    // The temporary a write of the name goes through: the name +
    // platform::online::WRITE_TEMP_SUFFIX in the cloud, + LOCAL_TEMP_SUFFIX
    // locally.
    std::string getTemporaryName(const std::string& name) override;
    static constexpr const char* LOCAL_TEMP_SUFFIX = ".tmp";

    // The disk path of a save name in local mode; empty when the name would
    // leave the save root.
    std::string getLocalPath(const std::string& name);

protected:
    SteamFileSystem(s32 identifier, platform::online::RemoteStorage* storage);

private:
    template <typename Attempt>
    bool withRetries(Attempt attempt, s32& error);
    // withRetries, keeping the error of a failure for getLastError.
    template <typename Attempt>
    bool tryOrRecord(Attempt attempt);
    // Why the last remote-storage call failed (EIO when it does not say).
    s32 cloudError() const;
    bool loadFromCloud(const std::string& name, std::string& bytes);
    bool writeToCloud(const std::string& name, const std::string& bytes);
    bool loadLocally(const std::string& name, std::string& bytes);
    bool writeLocally(const std::string& name, const std::string& bytes);
    // The disk paths of two save names; false when either would leave the save root.
    bool getLocalPaths(const std::string& source, const std::string& destination, std::string& from, std::string& to);
    // Whether a look at the file finds it as wanted; if not, lastError says
    // why (ENOENT, EEXIST, or the errno of a look that failed).
    bool lookFinds(const std::string& path, FileLook wanted);

    platform::online::RemoteStorage* remoteStorage;
    s32 lastError = 0;
};

} // namespace qx::fs
