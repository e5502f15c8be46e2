#pragma once
// The save file system on the online platform's cloud storage. An open file
// is held whole in memory: opening loads it, reads and writes work on the
// copy, and closing (when the last FilePtr goes) writes it back when it was
// opened for writing. Without cloud storage the files live on disk below the
// save root of the data file system (identifier 0). Only the cloud's unnamed
// root can be listed.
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

    // Cloud reads and writes are tried this many times, waiting 250 ms
    // longer before each new attempt.
    static constexpr s32 kAttempts = 20;
    static constexpr u32 kRetryStepMs = 250;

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
    bool destroyFile(const std::string& path) override;
    // Whole-file copies and renames within the save folder or the cloud. A
    // cloud move is a copy followed by deleting the source; the destination
    // is replaced atomically in both modes.
    bool copyFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    bool moveFile(const std::string& source, const std::string& destination, bool failIfExists) override;

    // The disk path of a save name in local mode; empty when the name would
    // leave the save root.
    std::string getLocalPath(const std::string& name);

protected:
    SteamFileSystem(s32 identifier, platform::online::RemoteStorage* storage);

private:
    bool loadFromCloud(const std::string& name, std::string& bytes);
    bool writeToCloud(const std::string& name, const std::string& bytes);
    bool writeLocally(const std::string& name, const std::string& bytes);
    // The disk paths of two save names; false when either would leave the save root.
    bool getLocalPaths(const std::string& source, const std::string& destination, std::string& from, std::string& to);

    platform::online::RemoteStorage* remoteStorage;
};

} // namespace qx::fs
