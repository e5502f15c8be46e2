#pragma once
// The disk file system (POSIX underneath). Paths are byte strings; '\\' in a
// path is taken as '/'. Times are 100-ns steps since 1601-01-01 UTC. Entries
// whose name starts with '.' are hidden.
#include <memory>
#include <set>
#include <string>

#include "platform/folders/UserFolders.h"
#include "qx/fs/FileSystem.h"

namespace qx::fs {

class WindowsFileSystem : public FileSystem {
public:
    // Constructs and registers under identifier; empty when that fails.
    static std::shared_ptr<WindowsFileSystem> create(s32 identifier, const std::string& appName);
    ~WindowsFileSystem() override;

    bool capability1() override { return true; }
    bool capability3() override { return true; }

    using FileSystem::getFileContent;

    bool open(const FilePtr& file, const std::string& path, s32 mode) override;
    bool close(File* file) override;
    s32 read(const FilePtr& file, void* buffer, s32 size) override;
    s32 write(const FilePtr& file, const void* buffer, s32 size) override;
    bool flush(const FilePtr& file) override;
    bool isAsyncPending(const FilePtr& file) override;
    bool isAsyncDone(const FilePtr& file) override;
    bool waitAsync(const FilePtr& file) override;
    bool cancelAsync(const FilePtr& file) override;
    bool seek(const FilePtr& file, s32 offset, s32 origin) override;
    s32 getPosition(const FilePtr& file) override;
    s32 getLength(const FilePtr& file) override;
    u64 getCreationTime(const FilePtr& file) override;
    u64 getLastAccessTime(const FilePtr& file) override;
    u64 getLastWriteTime(const FilePtr& file) override;

    bool openDir(const DirPtr& dir, const std::string& path, const std::string& filter) override;
    bool closeDir(Dir* dir) override;
    bool readDir(const DirPtr& dir, DirEntry& entry) override;

    bool fileExists(const std::string& path) override;
    FileLook lookAtFile(const std::string& path, s32& error) override;
    bool destroyFile(const std::string& path) override;
    bool copyFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    bool moveFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    bool dirExists(const std::string& path) override;
    bool createDir(const std::string& path) override;
    bool destroyDir(const std::string& path) override;
    std::string getWorkingDir() override;
    bool setWorkingDir(const std::string& path) override;
    std::string getApplicationDir() override;
    std::string getTempDir() override;
    // saveRootFor (the application name).
    std::string getSaveRootDir() override;
    std::string getAbsolutePath(const std::string& path) override;
    std::string getPathRelativeToWorkingDir(const std::string& path) override;
    std::string getRelativePath(const std::string& path, const std::string& base) override;
    char getDirSeparator() override { return '/'; }
    std::string getApplicationPath() override;

    const std::string& getAppName() const { return appName_; }

    // The data home (platform/folders/UserFolders.h: $XDG_DATA_HOME, else
    // ~/.local/share) + "Quorrin/" + the valid name + "/"; empty when there
    // is no data home, error then saying why.
    static std::string saveRootFor(const std::string& appName, std::string* error = nullptr,
                                   const platform::folders::UserEnvironment& environment =
                                       platform::folders::UserEnvironment::current());

protected:
    WindowsFileSystem(s32 identifier, const std::string& appName);

private:
    std::string appName_;
    // Records of the files and listings open now; a record that is not here
    // (one of another file system, or one closed when this system went) is
    // never touched.
    std::set<void*> fileRecords_;
    std::set<void*> dirRecords_;
};

} // namespace qx::fs
