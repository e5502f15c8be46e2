#pragma once
// The abstract file system behind every file operation. The base gives each
// operation a neutral answer so an implementation overrides only what it
// supports; callers reach the operations through the free functions of
// qx/fs/FileFunctions.h and the registry.
#include <string>

#include "qx/code/Types.h"
#include "qx/fs/File.h"

namespace qx::fs {

// What a look at a path found.
enum class FileLook {
    FOUND,   // a file is there
    MISSING, // nothing by that name, or a file where a folder of the path belongs
    FAILED,  // the look itself failed (an I/O error, no permission), so whether a file is there cannot be
             // told; or something other than a file is there (a folder: EISDIR), which cannot be read as one
};

class FileSystem {
public:
    explicit FileSystem(s32 identifier) : identifier_(identifier) {}
    // Unregisters the identifier when the system is registered.
    virtual ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    s32 getIdentifier() const { return identifier_; }
    bool isRegistered() const { return registered_; }

    // Capability queries; nothing asks them, every implementation answers
    // true, false, true, false, false, true, true.
    virtual bool capability1() { return false; }
    virtual bool capability2() { return false; }
    virtual bool capability3() { return false; }
    virtual bool capability4() { return false; }
    virtual bool capability5() { return false; }
    virtual bool capability6() { return true; }
    virtual bool capability7() { return true; }

    // Files. mode is one of the MODE_ values of File.h.
    virtual bool open(const FilePtr& file, const std::string& path, s32 mode) = 0;
    virtual bool close(File* file) = 0;
    virtual s32 read(const FilePtr& file, void* buffer, s32 size) = 0;
    // Synchronous read, then the callback (when given) with the file and user.
    virtual s32 readAsync(const FilePtr& file, void* buffer, s32 size, AsyncCallback callback, void* user);
    virtual s32 write(const FilePtr& file, const void* buffer, s32 size) = 0;
    virtual s32 writeAsync(const FilePtr& file, const void* buffer, s32 size, AsyncCallback callback,
                           void* user);
    virtual bool flush(const FilePtr& file);
    // The whole content (position kept); empty for an empty file.
    virtual BufferPtr getFileContent(const FilePtr& file);
    // The whole content of the file at path; empty when it cannot be opened.
    virtual BufferPtr getFileContent(const std::string& path);
    virtual bool isAsyncPending(const FilePtr& file);
    virtual bool isAsyncDone(const FilePtr& file);
    virtual bool waitAsync(const FilePtr& file);
    virtual bool cancelAsync(const FilePtr& file);
    // origin is one of the ORIGIN_ values of File.h.
    virtual bool seek(const FilePtr& file, s32 offset, s32 origin) = 0;
    virtual bool seekToBegin(const FilePtr& file);
    virtual bool seekToEnd(const FilePtr& file);
    virtual s32 getPosition(const FilePtr& file) = 0;
    virtual s32 getLength(const FilePtr& file) = 0;
    virtual u64 getCreationTime(const FilePtr& file);
    virtual u64 getLastAccessTime(const FilePtr& file);
    virtual u64 getLastWriteTime(const FilePtr& file);

    // Directory listings.
    virtual bool openDir(const DirPtr& dir, const std::string& path, const std::string& filter);
    virtual bool closeDir(Dir* dir);
    virtual bool readDir(const DirPtr& dir, DirEntry& entry);

    // Paths.
    virtual bool fileExists(const std::string& path) = 0;
    // fileExists that tells a failed look apart from a missing file; error
    // gets the errno of a failed look. The base answers from fileExists.
    virtual FileLook lookAtFile(const std::string& path, s32& error);
    virtual bool destroyFile(const std::string& path);
    virtual bool copyFile(const std::string& source, const std::string& destination, bool failIfExists);
    virtual bool moveFile(const std::string& source, const std::string& destination, bool failIfExists);
    virtual bool dirExists(const std::string& path);
    virtual bool createDir(const std::string& path);
    // Creates the save root (and its parents) when it is known and missing.
    virtual bool createSaveRootDir();
    virtual bool destroyDir(const std::string& path);
    virtual std::string getWorkingDir();
    virtual bool setWorkingDir(const std::string& path);
    virtual std::string getApplicationDir();
    virtual std::string getTempDir();
    virtual std::string getSaveRootDir();
    virtual std::string getAbsolutePath(const std::string& path);
    virtual std::string getPathRelativeToWorkingDir(const std::string& path);
    virtual std::string getRelativePath(const std::string& path, const std::string& base);
    virtual char getDirSeparator() { return '/'; }
    virtual std::string getApplicationPath();
    virtual s32 queryInteger() { return 0; }
    // For messages to the player: why the last call that failed on this
    // system failed (an errno; 0 when the system does not say), and where a
    // file is kept on disk (the path itself when the system does not say).
    virtual s32 getLastError() { return 0; }
    virtual std::string getDiskPath(const std::string& path) { return path; }
    // The temporary file the system writes beside path while it replaces
    // path's content, which a process killed meanwhile leaves behind; empty
    // when it writes none.
    virtual std::string getTemporaryName(const std::string& path);

private:
    friend bool registerFileSystem(FileSystem* system, s32 identifier);

    s32 identifier_;
    bool registered_ = false;
};

} // namespace qx::fs
