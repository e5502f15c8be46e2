/*
 * Implements the save file system in two modes, chosen by whether remoteStorage is null: the
 * platform's cloud storage, or files below the data save root. open loads the whole file into a
 * FileRecord hung on File::data. read, write and seek work only on that copy, and close writes it
 * back through writeToCloud or writeLocally when the mode asked for it. Loads, writes and moves
 * run through tryOrRecord, which retries errors that can pass and keeps the final errno in
 * lastError. A directory handle is a DirRecord that walks the cloud's file index through a
 * wildcard filter.
 */
#include "qx/steam/SteamFileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/online/Online.h"
#include "qx/code/Buffer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/PathUtils.h"

namespace qx::fs {

namespace {

// One open file. It is owned through File::data from a successful open until close deletes it.
struct FileRecord {
    std::string name;  // cloud name, or the local path
    std::string bytes; // the content; its size is the length
    // The cursor stays between 0 and the length, because seek clamps it and write grows bytes up
    // to it.
    s32 position = 0;
    // Set by the writing modes in open; close writes the bytes back only when it is set.
    bool writeBack = false;
};

// nextIndex only grows, so readDir offers each cloud file at most once per open handle.
struct DirRecord {
    std::string filter;
    s32 nextIndex = 0;
};

// The cast relies on File::data having been set by this file system's open.
FileRecord* recordOf(const FilePtr& file) {
    return file ? static_cast<FileRecord*>(file->data) : nullptr;
}

} // namespace

SteamFileSystem::SteamFileSystem(s32 identifier, platform::online::RemoteStorage* storage)
    : FileSystem(identifier), remoteStorage(storage) {}

SteamFileSystem::~SteamFileSystem() = default;

std::shared_ptr<SteamFileSystem> SteamFileSystem::create(s32 identifier, platform::online::RemoteStorage* storage) {
    std::shared_ptr<SteamFileSystem> system(new SteamFileSystem(identifier, storage));
    // On failure the shared_ptr goes out of scope and deletes the unregistered system.
    if (!registerFileSystem(system.get(), identifier))
        return {};
    return system;
}

std::string SteamFileSystem::getLocalPath(const std::string& name) {
    // Saves follow the user's data folder, not the program's folder.
    const std::string root = fs::getSaveRootDir(DATA_FILE_SYSTEM);
    if (root.empty() || name.empty())
        return {};
    // The root is compacted the same way, so both sides of the prefix test are in one form. The
    // size test also refuses a name that compacts to the root itself.
    std::string path = compactPath(root + name, "\\/", DATA_FILE_SYSTEM);
    const std::string compactRoot = compactPath(root, "\\/", DATA_FILE_SYSTEM);
    if (path.size() <= compactRoot.size() || path.compare(0, compactRoot.size(), compactRoot) != 0)
        return {};
    return path;
}

bool SteamFileSystem::canPass(s32 error) {
    // Interrupted, would-block and busy errors are taken as transient; every other errno ends the
    // retries at once.
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == EBUSY;
}

// Runs attempt (which answers 0 or an errno) until it succeeds, retrying only
// errors that can pass, a few times and briefly: a save that cannot be made
// must not hold up the game.
template <typename Attempt>
bool SteamFileSystem::withRetries(Attempt attempt, s32& error) {
    for (s32 n = 1;; ++n) {
        error = attempt();
        if (error == 0)
            return true;
        // The last allowed failure returns without sleeping, so the final wait before it is
        // (kAttempts - 1) steps long.
        if (!canPass(error) || n == kAttempts)
            return false;
        platform::online::sleepMilliseconds(kRetryStepMs * static_cast<u32>(n));
    }
}

template <typename Attempt>
bool SteamFileSystem::tryOrRecord(Attempt attempt) {
    s32 error = 0;
    const bool done = withRetries(attempt, error);
    // A success clears lastError, so it always describes the latest recorded call.
    lastError = done ? 0 : error != 0 ? error : EIO;
    return done;
}

s32 SteamFileSystem::cloudError() const {
    // Only reached in cloud mode, where remoteStorage is non-null.
    const s32 why = remoteStorage->getLastError();
    return why != 0 ? why : EIO;
}

std::string SteamFileSystem::getDiskPath(const std::string& name) {
    const std::string path = remoteStorage ? remoteStorage->getDiskPath(name) : getLocalPath(name);
    // When neither mode yields a path, the caller gets the save name itself.
    return path.empty() ? name : path;
}

bool SteamFileSystem::loadFromCloud(const std::string& name, std::string& bytes) {
    const bool loaded = tryOrRecord([&]() -> s32 {
        // Cleared on every attempt, so a retry starts from an empty buffer.
        bytes.clear();
        const s32 size = remoteStorage->getFileSize(name);
        if (size <= 0) {
            // A missing or empty cloud file loads as empty; a file that
            // cannot be sized (too large, say) cannot be loaded at all.
            const s32 why = remoteStorage->getLastError();
            // ENOENT becomes success with empty bytes. A size of zero with no reported error also
            // returns 0, which loads an empty file.
            return why == ENOENT ? 0 : why;
        }
        bytes.assign(static_cast<size_t>(size), '\0');
        if (remoteStorage->fileRead(name, bytes.data(), size) == size)
            return 0;
        const s32 why = remoteStorage->getLastError();
        // A short read with no reported reason returns EAGAIN, so withRetries sizes the file and
        // reads it again.
        return why != 0 ? why : EAGAIN; // changed its size meanwhile
    });
    // On failure the caller never sees partial content.
    if (!loaded)
        bytes.clear();
    return loaded;
}

bool SteamFileSystem::writeToCloud(const std::string& name, const std::string& bytes) {
    return tryOrRecord([&]() -> s32 {
        // The cast to s32 holds because write refuses to grow a record past 0x7FFFFFFF bytes.
        return remoteStorage->fileWrite(name, bytes.data(), static_cast<s32>(bytes.size())) ? 0 : cloudError();
    });
}

namespace {

// Callers set errno to 0 before each call, so a stale value is not reported; EIO covers a failure
// that set none.
s32 lastErrno() { return errno != 0 ? errno : EIO; }

// One attempt at reading a local save whole: 0 or an errno.
s32 loadLocalOnce(const std::string& name, std::string& bytes) {
    bytes.clear();
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : lastErrno(); // a missing file loads as empty
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    // Lengths are counted in s32: a larger file cannot be held, and must
    // not pass for an empty one.
    if (info.st_size > 0x7FFFFFFF)
        return EFBIG;
    if (info.st_size == 0)
        return 0;
    // Reset so that lastErrno reports only what getFileContent set.
    errno = 0;
    BufferPtr content = fs::getFileContent(name, DATA_FILE_SYSTEM);
    if (!content || !content->data)
        return lastErrno();
    bytes.assign(reinterpret_cast<const char*>(content->data), static_cast<size_t>(content->size));
    return 0;
}

// One attempt at writing a local save: a temporary file beside the target,
// renamed over the old one, so a failed or cut-short write leaves the
// previous save intact. 0 or the errno of the step that failed.
s32 writeLocalOnce(const std::string& name, const std::string& bytes) {
    const char sep = fs::getDirSeparator(DATA_FILE_SYSTEM);
    // Parents are created only for a new file. The search starts at index 1, so a leading
    // separator yields no empty prefix; for example "/a/b/save" tries "/a" and then "/a/b".
    if (!fs::fileExists(name, DATA_FILE_SYSTEM)) {
        for (size_t at = name.find(sep, 1); at != std::string::npos; at = name.find(sep, at + 1)) {
            const std::string prefix = name.substr(0, at);
            if (fs::dirExists(prefix, DATA_FILE_SYSTEM))
                continue;
            errno = 0;
            // A failed createDir is accepted when the folder exists after all, for instance when
            // it was made meanwhile.
            if (!fs::createDir(prefix, DATA_FILE_SYSTEM) && !fs::dirExists(prefix, DATA_FILE_SYSTEM))
                return errno == EEXIST ? ENOTDIR : lastErrno(); // a file where a folder belongs
        }
    }
    const std::string temp = name + SteamFileSystem::LOCAL_TEMP_SUFFIX;
    s32 error = 0;
    {
        // Leaving this block releases out, so the temporary is closed before it is renamed.
        errno = 0;
        FilePtr out = fs::open(temp, MODE_WRITE, DATA_FILE_SYSTEM);
        if (!out)
            return lastErrno();
        const s32 size = static_cast<s32>(bytes.size());
        errno = 0;
        // An empty save skips the write but still produces an empty temporary that replaces the
        // target.
        if (size != 0 && fs::write(out, bytes.data(), size) != size)
            error = lastErrno();
        errno = 0;
        if (error == 0 && !fs::flush(out))
            error = lastErrno();
    }
    errno = 0;
    // failIfExists is false, so the rename replaces the existing save.
    if (error == 0 && !fs::moveFile(temp, name, false, DATA_FILE_SYSTEM))
        error = lastErrno();
    // The target is touched only by a successful rename; any failure just removes the temporary.
    if (error != 0)
        fs::destroyFile(temp, DATA_FILE_SYSTEM);
    return error;
}

} // namespace

// loadLocalOnce leaves bytes empty when it fails.
bool SteamFileSystem::loadLocally(const std::string& name, std::string& bytes) {
    return tryOrRecord([&] { return loadLocalOnce(name, bytes); });
}

bool SteamFileSystem::writeLocally(const std::string& name, const std::string& bytes) {
    return tryOrRecord([&] { return writeLocalOnce(name, bytes); });
}

bool SteamFileSystem::open(const FilePtr& file, const std::string& path, s32 mode) {
    // A file whose data is already set is already open and is refused.
    if (!file || path.empty() || file->data)
        return false;
    std::string name = path;
    // In cloud mode the path is used as the cloud name unchanged.
    if (!remoteStorage) {
        name = getLocalPath(path);
        if (name.empty())
            return false;
    }

    // For example, MODE_WRITE starts empty and writes back, MODE_READ_WRITE loads and writes back,
    // and MODE_APPEND loads and starts at the end. MODE_AT_END can be combined with any mode.
    bool mustExist = false, load = false, writeBack = false, atEnd = (mode & MODE_AT_END) != 0;
    switch (mode & ~MODE_AT_END) {
    case MODE_READ:
        mustExist = load = true;
        break;
    case MODE_WRITE:
    case MODE_WRITE_NEW:
    case MODE_READ_WRITE_EMPTIED:
        writeBack = true;
        break;
    case MODE_READ_WRITE:
    case MODE_WRITE_KEEP:
    case MODE_READ_WRITE_EXISTING:
        load = writeBack = true;
        break;
    case MODE_APPEND:
        load = writeBack = atEnd = true;
        break;
    default:
        return false;
    }
    // Only MODE_READ demands an existing file. The other loading modes open a missing file as
    // empty, because both loaders return empty bytes for it.
    if (mustExist) {
        // A look that failed is told as such, never as a missing file.
        if (!lookFinds(path, FileLook::FOUND))
            return false;
    }

    auto record = std::make_unique<FileRecord>();
    record->name = name;
    record->writeBack = writeBack;
    // A file that cannot be read must not open empty: the next save would
    // then replace a good copy with nothing.
    if (load && !(remoteStorage ? loadFromCloud(name, record->bytes) : loadLocally(name, record->bytes)))
        return false;
    if (atEnd)
        record->position = static_cast<s32>(record->bytes.size());
    // Ownership passes to file->data here; close takes it back.
    file->data = record.release();
    return true;
}

bool SteamFileSystem::close(File* file) {
    if (!file || !file->data)
        return false;
    // Taking ownership first means the record is deleted on every path below.
    std::unique_ptr<FileRecord> record(static_cast<FileRecord*>(file->data));
    // Cleared at once, so a second close of the same file returns false.
    file->data = nullptr;
    if (!record->writeBack)
        return true;
    if (remoteStorage)
        return writeToCloud(record->name, record->bytes);
    return writeLocally(record->name, record->bytes);
}

s32 SteamFileSystem::read(const FilePtr& file, void* buffer, s32 size) {
    FileRecord* record = recordOf(file);
    if (!record || !buffer || size <= 0)
        return 0;
    const s32 length = static_cast<s32>(record->bytes.size());
    // For example, with length 10, position 8 and size 5, only 2 bytes are copied.
    const s32 count = std::min(size, length - record->position);
    if (count <= 0)
        return 0;
    std::memcpy(buffer, record->bytes.data() + record->position, static_cast<size_t>(count));
    record->position += count;
    return count;
}

s32 SteamFileSystem::write(const FilePtr& file, const void* buffer, s32 size) {
    FileRecord* record = recordOf(file);
    if (!record || !buffer || size <= 0)
        return 0;
    // Computed in s64 so position + size cannot overflow. For example, position 0x7FFFFFF0 plus
    // size 0x20 exceeds the limit and writes nothing.
    const s64 end = static_cast<s64>(record->position) + size;
    if (end > 0x7FFFFFFF)
        return 0; // beyond what a length can count
    // position never exceeds the length, so growing leaves no unwritten gap before the copied
    // bytes.
    if (static_cast<size_t>(end) > record->bytes.size())
        record->bytes.resize(static_cast<size_t>(end));
    std::memcpy(record->bytes.data() + record->position, buffer, static_cast<size_t>(size));
    record->position = static_cast<s32>(end);
    return size;
}

bool SteamFileSystem::seek(const FilePtr& file, s32 offset, s32 origin) {
    FileRecord* record = recordOf(file);
    if (!record)
        return false;
    const s64 length = static_cast<s64>(record->bytes.size());
    s64 target;
    switch (origin) {
    case ORIGIN_BEGIN:
        target = offset;
        break;
    case ORIGIN_CURRENT:
        target = static_cast<s64>(record->position) + offset;
        break;
    case ORIGIN_END:
        target = length + offset;
        break;
    default:
        return true; // unknown origin: the position stays
    }
    // A target past the end lands at the end and a negative one at 0. For example, with length 10,
    // ORIGIN_END and offset 5, the position becomes 10.
    record->position = static_cast<s32>(std::clamp<s64>(target, 0, length));
    return true;
}

s32 SteamFileSystem::getPosition(const FilePtr& file) {
    FileRecord* record = recordOf(file);
    return record ? record->position : 0;
}

s32 SteamFileSystem::getLength(const FilePtr& file) {
    FileRecord* record = recordOf(file);
    return record ? static_cast<s32>(record->bytes.size()) : 0;
}

bool SteamFileSystem::openDir(const DirPtr& dir, const std::string& path, const std::string& filter) {
    // The local save folder is never listed; the cloud only at its root.
    if (!dir || !path.empty() || dir->data || !remoteStorage)
        return false;
    dir->data = new DirRecord{filter, 0};
    return true;
}

bool SteamFileSystem::closeDir(Dir* dir) {
    if (!dir || !dir->data)
        return false;
    delete static_cast<DirRecord*>(dir->data);
    dir->data = nullptr;
    return true;
}

bool SteamFileSystem::readDir(const DirPtr& dir, DirEntry& entry) {
    if (!dir || !dir->data || !remoteStorage)
        return false;
    auto* record = static_cast<DirRecord*>(dir->data);
    // The file count is asked again on every pass rather than fixed at openDir.
    while (record->nextIndex < remoteStorage->getFileCount()) {
        s32 size = 0;
        // The index advances before the filter test, so names that do not match are not revisited.
        std::string name = remoteStorage->getFileNameAndSize(record->nextIndex++, &size);
        if (!matchWildcard(name, record->filter))
            continue;
        const u64 time = static_cast<u64>(remoteStorage->getFileTimestamp(name));
        entry.name = name;
        entry.size = static_cast<u32>(size);
        entry.isDirectory = false;
        entry.isHidden = false;
        // The cloud supplies a single timestamp, which fills all three times.
        entry.creationTime = entry.lastAccessTime = entry.lastWriteTime = time;
        return true;
    }
    return false;
}

bool SteamFileSystem::fileExists(const std::string& path) {
    if (path.empty())
        return false;
    if (remoteStorage)
        return remoteStorage->fileExists(path);
    const std::string local = getLocalPath(path);
    return !local.empty() && fs::fileExists(local, DATA_FILE_SYSTEM);
}

bool SteamFileSystem::lookFinds(const std::string& path, FileLook wanted) {
    s32 error = 0;
    const FileLook look = lookAtFile(path, error);
    if (look == wanted)
        return true;
    // For example, wanting MISSING but finding FOUND sets EEXIST.
    if (look == FileLook::FAILED)
        lastError = error;
    else
        lastError = look == FileLook::MISSING ? ENOENT : EEXIST;
    return false;
}

FileLook SteamFileSystem::lookAtFile(const std::string& path, s32& error) {
    error = 0;
    if (path.empty())
        return FileLook::MISSING;
    if (remoteStorage) {
        switch (remoteStorage->lookAtFile(path)) {
        case platform::online::FileLook::FOUND:
            return FileLook::FOUND;
        case platform::online::FileLook::MISSING:
            return FileLook::MISSING;
        case platform::online::FileLook::FAILED:
            // A failed cloud look takes its reason from cloudError, so error is never 0 here.
            error = cloudError();
            return FileLook::FAILED;
        }
    }
    const std::string local = getLocalPath(path);
    if (local.empty())
        return FileLook::MISSING;
    return fs::lookAtFile(local, DATA_FILE_SYSTEM, &error);
}

std::string SteamFileSystem::getTemporaryName(const std::string& name) {
    return name + (remoteStorage ? platform::online::WRITE_TEMP_SUFFIX : LOCAL_TEMP_SUFFIX);
}

bool SteamFileSystem::destroyFile(const std::string& path) {
    if (path.empty())
        return false;
    if (remoteStorage)
        return remoteStorage->fileDelete(path);
    const std::string local = getLocalPath(path);
    return !local.empty() && fs::destroyFile(local, DATA_FILE_SYSTEM);
}

bool SteamFileSystem::getLocalPaths(const std::string& source, const std::string& destination, std::string& from,
                                    std::string& to) {
    from = getLocalPath(source);
    to = getLocalPath(destination);
    return !from.empty() && !to.empty();
}

bool SteamFileSystem::copyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    // Copying or moving a file onto itself is refused in both modes.
    if (source.empty() || destination.empty() || source == destination)
        return false;
    std::string from, to;
    if (!remoteStorage)
        return getLocalPaths(source, destination, from, to) && fs::copyFile(from, to, failIfExists, DATA_FILE_SYSTEM);
    // In the cloud a copy loads the whole source and writes it under the new name, and the
    // existence checks run first.
    if (!remoteStorage->fileExists(source) || (failIfExists && remoteStorage->fileExists(destination)))
        return false;
    std::string bytes;
    // The write runs only if the load succeeded; lastError then comes from whichever step failed.
    return loadFromCloud(source, bytes) && writeToCloud(destination, bytes);
}

bool SteamFileSystem::moveFile(const std::string& source, const std::string& destination, bool failIfExists) {
    if (source.empty() || destination.empty() || source == destination)
        return false;
    std::string from, to;
    // A rename, never a copy of the bytes: a file of any size moves whole.
    if (!remoteStorage) {
        if (!getLocalPaths(source, destination, from, to))
            return false;
        return tryOrRecord([&]() -> s32 {
            errno = 0;
            return fs::moveFile(from, to, failIfExists, DATA_FILE_SYSTEM) ? 0 : lastErrno();
        });
    }
    // The rename looks at the source itself, and says why it failed.
    if (failIfExists) {
        // lookFinds tells a look that failed apart from a destination that exists, and sets
        // lastError to match.
        if (!lookFinds(destination, FileLook::MISSING))
            return false;
    }
    // The rename itself is retried like a write.
    return tryOrRecord([&]() -> s32 { return remoteStorage->fileRename(source, destination) ? 0 : cloudError(); });
}

} // namespace qx::fs
