#pragma once
// A file system held in memory, for tests: feed inline bytes and read back
// what the code under test wrote, without temporary files. It follows the
// open-mode table of the disk file system. Directories exist explicitly
// (createDir) or implicitly (a file below them); the root "" always exists.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qx/fs/FileSystem.h"

namespace qx::fs {

class MemoryFileSystem : public FileSystem {
public:
    // A spare identifier for tests, clear of the data and save file systems.
    static constexpr s32 TEST_ID = 7;

    // Constructs and registers under identifier; empty when that fails.
    // separator is the one getDirSeparator answers ('/' or '\\').
    static std::shared_ptr<MemoryFileSystem> create(s32 identifier = TEST_ID, char separator = '/');
    ~MemoryFileSystem() override;

    // Test set-up and inspection.
    void addFile(const std::string& path, const std::string& bytes);
    void addFile(const std::string& path, const std::vector<u8>& bytes);
    // The stored bytes; "" when there is no such file.
    std::string contents(const std::string& path) const;
    bool hasFile(const std::string& path) const;
    // Every stored file's path, in order.
    std::vector<std::string> filePaths() const;
    // Paths asked of dirExists and createDir, in order (for tests of callers).
    const std::vector<std::string>& dirQueries() const { return dirQueries_; }
    // Makes createDir fail for this path.
    void refuseDir(const std::string& path) { refusedDirs_.insert(path); }
    // Files currently open.
    s32 openFileCount() const { return static_cast<s32>(fileRecords_.size()); }
    void setWorkingDirName(const std::string& dir) { workingDir_ = dir; }
    void setSaveRootDirName(const std::string& dir) { saveRoot_ = dir; }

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
    u64 getCreationTime(const FilePtr& file) override;
    u64 getLastAccessTime(const FilePtr& file) override;
    u64 getLastWriteTime(const FilePtr& file) override;

    bool openDir(const DirPtr& dir, const std::string& path, const std::string& filter) override;
    bool closeDir(Dir* dir) override;
    bool readDir(const DirPtr& dir, DirEntry& entry) override;

    bool fileExists(const std::string& path) override;
    bool destroyFile(const std::string& path) override;
    bool copyFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    bool moveFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    bool dirExists(const std::string& path) override;
    bool createDir(const std::string& path) override;
    bool destroyDir(const std::string& path) override;
    std::string getWorkingDir() override { return workingDir_; }
    std::string getSaveRootDir() override { return saveRoot_; }
    char getDirSeparator() override { return separator_; }

    struct Node {
        std::shared_ptr<std::vector<u8>> bytes;
        u64 creationTime = 0;
        u64 lastWriteTime = 0;
    };

private:
    MemoryFileSystem(s32 identifier, char separator);
    std::string key(const std::string& path) const;
    u64 tick() { return ++clock_; }

    char separator_;
    std::map<std::string, Node> files_;
    std::set<std::string> dirs_;
    std::set<std::string> refusedDirs_;
    std::vector<std::string> dirQueries_;
    std::string workingDir_;
    std::string saveRoot_;
    // Records of the files and listings open now (see WindowsFileSystem).
    std::set<void*> fileRecords_;
    std::set<void*> dirRecords_;
    u64 clock_ = 0;
};

} // namespace qx::fs
