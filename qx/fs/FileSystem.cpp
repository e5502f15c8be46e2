/*
 * Gives FileSystem its default behaviour, so an implementation needs to supply only the pure
 * operations. The asynchronous calls run synchronously and call the callback before returning, and
 * the async queries report nothing pending. getFileContent reads a whole file through the system's
 * own seek, read and getPosition, and the path variant opens the file through the registry under
 * this system's identifier. The destructor removes the system from the registry when it was
 * registered.
 */
#include "qx/fs/FileSystem.h"

#include "qx/code/Buffer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/PathUtils.h"

namespace qx::fs {

// Keeps getFileSystem from handing out this object once it is destroyed.
FileSystem::~FileSystem() {
    if (registered_)
        unregisterFileSystem(identifier_);
}

FileLook FileSystem::lookAtFile(const std::string& path, s32& error) {
    // The base never answers FAILED, so error is always 0 here.
    error = 0;
    return fileExists(path) ? FileLook::FOUND : FileLook::MISSING;
}

std::string FileSystem::getTemporaryName(const std::string&) { return {}; }

s32 FileSystem::readAsync(const FilePtr& file, void* buffer, s32 size, AsyncCallback callback, void* user) {
    s32 count = read(file, buffer, size);
    // The callback runs before returning, which is why isAsyncDone can always answer true.
    if (callback)
        callback(file, user);
    return count;
}

s32 FileSystem::writeAsync(const FilePtr& file, const void* buffer, s32 size, AsyncCallback callback,
                           void* user) {
    s32 count = write(file, buffer, size);
    if (callback)
        callback(file, user);
    return count;
}

bool FileSystem::flush(const FilePtr&) { return true; }

BufferPtr FileSystem::getFileContent(const FilePtr& file) {
    if (!file)
        return {};
    const s32 length = getLength(file);
    auto buffer = std::make_shared<code::Buffer>(length);
    if (!buffer->data)
        return {};
    // The caller's position is restored afterwards: for a 100-byte file at position 40 the buffer
    // is filled from 0 and the file is left at 40 again.
    const s32 position = getPosition(file);
    seekToBegin(file);
    // size records the bytes actually read, which can be fewer than the length.
    buffer->size = read(file, buffer->data, length);
    seek(file, position, ORIGIN_BEGIN);
    return buffer;
}

BufferPtr FileSystem::getFileContent(const std::string& path) {
    // Goes through fs::open rather than this object, so it succeeds only when this system is
    // registered under identifier_.
    FilePtr file = fs::open(path, MODE_READ, identifier_);
    if (!file)
        return {};
    return getFileContent(file);
}

bool FileSystem::isAsyncPending(const FilePtr&) { return false; }
bool FileSystem::isAsyncDone(const FilePtr&) { return true; }
bool FileSystem::waitAsync(const FilePtr&) { return true; }
bool FileSystem::cancelAsync(const FilePtr&) { return true; }
bool FileSystem::seekToBegin(const FilePtr& file) { return seek(file, 0, ORIGIN_BEGIN); }
bool FileSystem::seekToEnd(const FilePtr& file) { return seek(file, 0, ORIGIN_END); }
u64 FileSystem::getCreationTime(const FilePtr&) { return 0; }
u64 FileSystem::getLastAccessTime(const FilePtr&) { return 0; }
u64 FileSystem::getLastWriteTime(const FilePtr&) { return 0; }
bool FileSystem::openDir(const DirPtr&, const std::string&, const std::string&) { return false; }
bool FileSystem::closeDir(Dir*) { return false; }
bool FileSystem::readDir(const DirPtr&, DirEntry&) { return false; }
bool FileSystem::destroyFile(const std::string&) { return false; }
bool FileSystem::copyFile(const std::string&, const std::string&, bool) { return false; }
bool FileSystem::moveFile(const std::string&, const std::string&, bool) { return false; }
bool FileSystem::dirExists(const std::string&) { return false; }
bool FileSystem::createDir(const std::string&) { return false; }

bool FileSystem::createSaveRootDir() {
    std::string root = getSaveRootDir();
    // An unknown (empty) or existing root counts as success; only a missing one is created, with
    // its parents, through the registry.
    if (!root.empty() && !dirExists(root))
        return createDirectories(root, identifier_);
    return true;
}

bool FileSystem::destroyDir(const std::string&) { return false; }
std::string FileSystem::getWorkingDir() { return {}; }
bool FileSystem::setWorkingDir(const std::string&) { return false; }
std::string FileSystem::getApplicationDir() { return {}; }
std::string FileSystem::getTempDir() { return {}; }
std::string FileSystem::getSaveRootDir() { return {}; }
std::string FileSystem::getAbsolutePath(const std::string&) { return {}; }
std::string FileSystem::getPathRelativeToWorkingDir(const std::string&) { return {}; }
std::string FileSystem::getRelativePath(const std::string&, const std::string&) { return {}; }
std::string FileSystem::getApplicationPath() { return {}; }

} // namespace qx::fs
