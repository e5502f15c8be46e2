/*
 * Implements the file system interface with POSIX calls: backslashes in paths become '/', files
 * are plain descriptors with advisory flock locks that imitate Windows sharing (shared for
 * reading, exclusive for any mode that writes), and times come back as 100-ns counts since 1601.
 * Each open file or listing is a heap record whose address goes into fileRecords_ or dirRecords_,
 * and every handle call looks it up there first, so a handle closed or opened elsewhere is
 * refused. Listings are read once at openDir, filtered and sorted, then handed out by readDir.
 * Calls that change files or folders first pass through holdIfFaulted.
 */
#include "qx/fs/WindowsFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/crash/FaultHold.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/PathUtils.h"
#include "qx/str/StringUtils.h"

namespace qx::fs {

namespace {

struct FileRecord {
    int fd = -1;
};

struct DirRecord {
    std::string base;                // the listed folder, ending with '/'
    std::vector<std::string> names;  // matching names, sorted
    std::size_t next = 0;            // index of the entry readDir reports next
};

std::string toPosix(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

FileRecord* recordOf(const std::set<void*>& owned, const FilePtr& file) {
    return file && owned.count(file->data) ? static_cast<FileRecord*>(file->data) : nullptr;
}

int fdOf(const std::set<void*>& owned, const FilePtr& file) {
    FileRecord* record = recordOf(owned, file);
    return record ? record->fd : -1;
}

// 100-ns steps since 1601-01-01 UTC.
u64 toFileTime(s64 seconds, s64 nanoseconds) {
    // E.g. seconds 0, the Unix epoch, gives 116444736000000000, and 1.5 s after it adds 15000000.
    // A time before 1601 gives 0 rather than wrapping.
    constexpr s64 EPOCH_DIFFERENCE = 11644473600LL;
    if (seconds < -EPOCH_DIFFERENCE)
        return 0;
    return static_cast<u64>(seconds + EPOCH_DIFFERENCE) * 10000000ull + static_cast<u64>(nanoseconds / 100);
}

struct Times {
    u64 creation = 0;
    u64 access = 0;
    u64 write = 0;
};

// Fills all three times from one statx call; creation is 0 when the file system does not report a
// birth time in stx_mask. size and isDir are written only when pointers are given.
bool timesOf(int dirfd, const char* path, int flags, Times& times, u64* size = nullptr, bool* isDir = nullptr) {
    struct statx sx {};
    if (statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    times.creation = (sx.stx_mask & STATX_BTIME) ? toFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : 0;
    times.access = toFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    times.write = toFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    if (size)
        *size = sx.stx_size;
    if (isDir)
        *isDir = S_ISDIR(sx.stx_mode);
    return true;
}

bool fileTimes(int fd, Times& times) {
    return fd >= 0 && timesOf(fd, "", AT_EMPTY_PATH, times);
}

// "." and ".." are not hidden here, so readDir never skips them; any other name starting with a
// dot is.
bool isHiddenName(const std::string& name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

std::string readLink(const char* link) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(link, buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Makes a rename or new directory entry durable.
void syncParentDir(const std::string& path) {
    // A path without a directory part syncs the working directory; failures to open or sync are
    // ignored.
    std::string dir = getDirectory(path);
    if (dir.empty())
        dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool copyContent(int in, int out) {
    char buffer[64 * 1024];
    // Copies until read returns 0. Calls interrupted by a signal are retried and a short write
    // continues from where it stopped; any other error returns false with out partly written.
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

bool copyOnce(const std::string& source, const std::string& destination, bool failIfExists) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat sourceStat {};
    if (::fstat(in, &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode)) {
        ::close(in);
        return false;
    }
    // Copying a file onto itself would empty it.
    struct stat destStat {};
    // The same device and inode means the same file, even under another name or link, and the
    // O_TRUNC open below would empty it before reading.
    if (::stat(destination.c_str(), &destStat) == 0 && destStat.st_dev == sourceStat.st_dev &&
        destStat.st_ino == sourceStat.st_ino) {
        ::close(in);
        return false;
    }
    // With failIfExists, O_EXCL fails the open when destination exists, so nothing is overwritten;
    // otherwise O_TRUNC empties it. A new file takes the source's permission bits, reduced by the
    // umask.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = ::open(destination.c_str(), flags, sourceStat.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // Success needs the copy, the fsync and the close; the close runs even after a failed copy.
    bool ok = copyContent(in, out) && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    // On any failure after the destination was opened, that name is unlinked, whether or not it
    // existed before the call.
    if (!ok)
        ::unlink(destination.c_str());
    return ok;
}

std::string normalizeAbsolute(const std::string& absolute) {
    // Lexical, as the path need not exist: "." dropped, ".." takes the
    // previous component (never above the root); a trailing '/' is kept.
    std::vector<std::string> parts;
    // Lexical only: "/a/./b/../c/" gives "/a/c/", and "/../x" gives "/x".
    for (const std::string& piece : str::split(absolute, "/", false)) {
        if (piece == ".")
            continue;
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(piece);
    }
    std::string result = "/" + str::join(parts, "/");
    if (absolute.size() > 1 && absolute.back() == '/' && result.back() != '/')
        result.push_back('/');
    return result;
}

} // namespace

std::shared_ptr<WindowsFileSystem> WindowsFileSystem::create(s32 identifier, const std::string& appName) {
    std::shared_ptr<WindowsFileSystem> system(new WindowsFileSystem(identifier, appName));
    if (!registerFileSystem(system.get(), identifier))
        return {};
    return system;
}

WindowsFileSystem::WindowsFileSystem(s32 identifier, const std::string& appName)
    : FileSystem(identifier), appName_(appName) {}

// Files and listings still open are closed here; their owners' later
// releases find no file system and leave the records alone.
WindowsFileSystem::~WindowsFileSystem() {
    // Descriptors are closed and their close errors ignored.
    for (void* record : fileRecords_) {
        ::close(static_cast<FileRecord*>(record)->fd);
        delete static_cast<FileRecord*>(record);
    }
    for (void* record : dirRecords_)
        delete static_cast<DirRecord*>(record);
}

bool WindowsFileSystem::open(const FilePtr& file, const std::string& path, s32 mode) {
    if (!file || path.empty() || file->data)
        return false;

    int flags = 0;
    int lock = LOCK_EX;  // no sharing for any mode that writes
    bool truncate = false;
    bool append = (mode & MODE_AT_END) != 0;
    switch (mode & ~MODE_AT_END) {
    case MODE_READ:
        flags = O_RDONLY;
        lock = LOCK_SH;  // others may read too
        break;
    case MODE_WRITE:
    case MODE_WRITE_NEW:
        flags = O_WRONLY | O_CREAT;
        truncate = true;
        break;
    case MODE_READ_WRITE:
    case MODE_READ_WRITE_EXISTING:
        flags = O_RDWR;
        break;
    case MODE_APPEND:
        flags = O_WRONLY | O_CREAT;
        append = true;
        break;
    case MODE_WRITE_KEEP:
        flags = O_WRONLY | O_CREAT;
        break;
    case MODE_READ_WRITE_EMPTIED:
        flags = O_RDWR;
        truncate = true;
        break;
    default:
        return false;
    }

    // A faulted process writes nothing (FaultHold.h).
    if (flags != O_RDONLY)
        platform::crash::holdIfFaulted();
    // Relative paths resolve against the process working directory; a created file gets 0666 less
    // the umask.
    const std::string posixPath = toPosix(path);
    int fd = ::open(posixPath.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The lock is taken before ftruncate, so a file another handle holds, in this process or
    // another, is refused without being emptied. LOCK_NB makes a conflicting lock fail at once
    // instead of waiting.
    struct stat st {};
    // Folders are not files; a file held by a writer (or, for writing, by
    // anyone) cannot be opened, as with exclusive sharing.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || ::flock(fd, lock | LOCK_NB) != 0 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return false;
    }
    // The end is sought once here; the descriptor has no O_APPEND, so a later seek moves where
    // writes go.
    if (append && ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return false;
    }
    auto* record = new FileRecord{fd};
    fileRecords_.insert(record);
    file->data = record;
    return true;
}

bool WindowsFileSystem::close(File* file) {
    if (!file || !fileRecords_.erase(file->data))
        return false;
    auto* record = static_cast<FileRecord*>(file->data);
    // The record is freed and data cleared even when ::close fails; the result then is false.
    bool ok = record->fd >= 0 && ::close(record->fd) == 0;
    delete record;
    file->data = nullptr;
    return ok;
}

s32 WindowsFileSystem::read(const FilePtr& file, void* buffer, s32 size) {
    int fd = fdOf(fileRecords_, file);
    if (fd < 0 || !buffer || size <= 0)
        return 0;
    s32 done = 0;
    // read may return fewer bytes than asked, so it loops until size is reached, end of file or an
    // error; a short count does not tell which of the last two happened.
    while (done < size) {
        ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<s32>(n);
    }
    return done;
}

s32 WindowsFileSystem::write(const FilePtr& file, const void* buffer, s32 size) {
    platform::crash::holdIfFaulted();
    int fd = fdOf(fileRecords_, file);
    if (fd < 0 || !buffer || size <= 0)
        return 0;
    s32 done = 0;
    // Same loop as read: partial writes continue, and an error after some bytes returns the count
    // written so far.
    while (done < size) {
        ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<s32>(n);
    }
    return done;
}

bool WindowsFileSystem::flush(const FilePtr& file) {
    int fd = fdOf(fileRecords_, file);
    // Flushing goes all the way to storage with fsync; an unknown handle gives false.
    return fd >= 0 && ::fsync(fd) == 0;
}

// Every transfer is synchronous: nothing is ever pending.
bool WindowsFileSystem::isAsyncPending(const FilePtr&) { return false; }
// With nothing ever pending, these answer true exactly when the handle is open in this system.
bool WindowsFileSystem::isAsyncDone(const FilePtr& file) { return recordOf(fileRecords_, file) != nullptr; }
bool WindowsFileSystem::waitAsync(const FilePtr& file) { return recordOf(fileRecords_, file) != nullptr; }
bool WindowsFileSystem::cancelAsync(const FilePtr& file) { return recordOf(fileRecords_, file) != nullptr; }

bool WindowsFileSystem::seek(const FilePtr& file, s32 offset, s32 origin) {
    int fd = fdOf(fileRecords_, file);
    if (fd < 0)
        return false;
    int whence;
    switch (origin) {
    case ORIGIN_BEGIN: whence = SEEK_SET; break;
    case ORIGIN_CURRENT: whence = SEEK_CUR; break;
    case ORIGIN_END: whence = SEEK_END; break;
    default: return false;
    }
    // lseek refuses a negative result but accepts positions past the end; the s32 offset limits
    // one jump to about 2 GiB either way.
    return ::lseek(fd, static_cast<off_t>(offset), whence) >= 0;
}

s32 WindowsFileSystem::getPosition(const FilePtr& file) {
    int fd = fdOf(fileRecords_, file);
    if (fd < 0)
        return 0;
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    // A position of 5368709120 (5 GiB) keeps only its low 32 bits and reports 1073741824.
    return position < 0 ? 0 : static_cast<s32>(static_cast<u32>(position));
}

s32 WindowsFileSystem::getLength(const FilePtr& file) {
    int fd = fdOf(fileRecords_, file);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 0;
    // The low 32 bits, as the interface counts in s32.
    return static_cast<s32>(static_cast<u32>(st.st_size));
}

u64 WindowsFileSystem::getCreationTime(const FilePtr& file) {
    Times t;
    // Each call runs a fresh statx on the descriptor, so it reflects changes since opening; an
    // unknown handle yields fd -1 and so 0.
    return fileTimes(fdOf(fileRecords_, file), t) ? t.creation : 0;
}

u64 WindowsFileSystem::getLastAccessTime(const FilePtr& file) {
    Times t;
    return fileTimes(fdOf(fileRecords_, file), t) ? t.access : 0;
}

u64 WindowsFileSystem::getLastWriteTime(const FilePtr& file) {
    Times t;
    return fileTimes(fdOf(fileRecords_, file), t) ? t.write : 0;
}

bool WindowsFileSystem::openDir(const DirPtr& dir, const std::string& path, const std::string& filter) {
    // path must name an existing folder; it becomes '/'-separated with a trailing '/', so base
    // plus name forms each entry's path.
    if (!dir || path.empty() || dir->data || !dirExists(path))
        return false;
    auto* record = new DirRecord;
    record->base = toPosix(path);
    if (record->base.back() != '/')
        record->base.push_back('/');
    // "*.*" names every entry, dotted or not.
    const std::string pattern = filter == "*.*" ? std::string("*") : filter;
    // If opendir fails after dirExists passed, the listing is simply empty and openDir still
    // returns true.
    if (DIR* handle = ::opendir(record->base.c_str())) {
        while (dirent* entry = ::readdir(handle)) {
            std::string name = entry->d_name;
            // readdir also yields "." and "..", which "*" matches, so they join the sorted names.
            if (matchWildcard(name, pattern))
                record->names.push_back(std::move(name));
        }
        ::closedir(handle);
    }
    // Listings come in name order, so the same folder always lists the same way.
    std::sort(record->names.begin(), record->names.end());
    dirRecords_.insert(record);
    dir->data = record;
    return true;
}

bool WindowsFileSystem::closeDir(Dir* dir) {
    if (!dir || !dirRecords_.erase(dir->data))
        return false;
    delete static_cast<DirRecord*>(dir->data);
    dir->data = nullptr;
    return true;
}

bool WindowsFileSystem::readDir(const DirPtr& dir, DirEntry& entry) {
    if (!dir || !dirRecords_.count(dir->data))
        return false;
    auto* record = static_cast<DirRecord*>(dir->data);
    if (record->next >= record->names.size())
        return false;
    const std::string& name = record->names[record->next];
    entry = DirEntry{};
    entry.name = name;
    entry.isHidden = isHiddenName(name);
    Times times;
    u64 size = 0;
    bool isDir = false;
    const std::string full = record->base + name;
    // The target of a link is described first; when that fails, as for a link whose target is
    // gone, the link itself is. If both fail only the name and hidden flag are set.
    if (timesOf(AT_FDCWD, full.c_str(), 0, times, &size, &isDir) ||
        timesOf(AT_FDCWD, full.c_str(), AT_SYMLINK_NOFOLLOW, times, &size, &isDir)) {
        entry.isDirectory = isDir;
        entry.size = isDir ? 0 : static_cast<u32>(size);  // folders have no size of their own
        entry.creationTime = times.creation;
        entry.lastAccessTime = times.access;
        entry.lastWriteTime = times.write;
    }
    // Advance past hidden entries (the first one found is reported even when hidden).
    ++record->next;
    // E.g. names ".", "..", ".git", "a": "." and ".." are reported in turn, then ".git" is skipped
    // and "a" follows.
    while (record->next < record->names.size() && isHiddenName(record->names[record->next]))
        ++record->next;
    return true;
}

bool WindowsFileSystem::fileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, and anything not a directory counts as a file.
    return !path.empty() && ::stat(toPosix(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileLook WindowsFileSystem::lookAtFile(const std::string& path, s32& error) {
    error = 0;
    struct stat st {};
    if (path.empty())
        return FileLook::MISSING;
    if (::stat(toPosix(path).c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return FileLook::FOUND;
        // Something that is not a file holds the name: no file can be read
        // there, and none may be started afresh in its place.
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return FileLook::FAILED;
    }
    // Only "no such file" is an answer; any other failure says nothing.
    if (errno == ENOENT || errno == ENOTDIR)
        return FileLook::MISSING;
    error = errno != 0 ? errno : EIO;
    return FileLook::FAILED;
}

bool WindowsFileSystem::destroyFile(const std::string& path) {
    platform::crash::holdIfFaulted();
    return !path.empty() && ::unlink(toPosix(path).c_str()) == 0;
}

bool WindowsFileSystem::copyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    platform::crash::holdIfFaulted();
    if (source.empty() || destination.empty())
        return false;
    const std::string from = toPosix(source);
    const std::string to = toPosix(destination);
    if (copyOnce(from, to, failIfExists))
        return true;
    // A write-protected destination: make it writable and try once more.
    if (!failIfExists && fileExists(to)) {
        // The retry adds only the owner write bit, keeps the other permission bits, and runs once.
        struct stat st {};
        if (::stat(to.c_str(), &st) == 0 && ::chmod(to.c_str(), (st.st_mode & 0777) | S_IWUSR) == 0)
            return copyOnce(from, to, false);
    }
    return false;
}

bool WindowsFileSystem::moveFile(const std::string& source, const std::string& destination, bool failIfExists) {
    platform::crash::holdIfFaulted();
    if (source.empty() || destination.empty())
        return false;
    const std::string from = toPosix(source);
    const std::string to = toPosix(destination);
    int result;
    if (failIfExists) {
        // RENAME_NOREPLACE refuses an existing destination in the same call; EINVAL or ENOSYS mean
        // the file system or kernel lacks that flag.
        result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // The file system cannot refuse atomically; check first.
            struct stat st {};
            // lstat counts even a link whose target is gone as a present destination.
            result = ::lstat(to.c_str(), &st) == 0 ? -1 : ::rename(from.c_str(), to.c_str());
        }
    } else {
        // Without failIfExists, rename replaces an existing destination in one step.
        result = ::rename(from.c_str(), to.c_str());
    }
    if (result != 0)
        return false;
    // Only the destination's folder is synced.
    syncParentDir(to);
    return true;
}

bool WindowsFileSystem::dirExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(toPosix(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WindowsFileSystem::createDir(const std::string& path) {
    platform::crash::holdIfFaulted();
    return !path.empty() && ::mkdir(toPosix(path).c_str(), 0777) == 0;
}

bool WindowsFileSystem::destroyDir(const std::string& path) {
    platform::crash::holdIfFaulted();
    return !path.empty() && ::rmdir(toPosix(path).c_str()) == 0;
}

std::string WindowsFileSystem::getWorkingDir() {
    char buffer[PATH_MAX];
    // A failing getcwd, for example when the path does not fit PATH_MAX, gives "".
    if (!::getcwd(buffer, sizeof(buffer)))
        return {};
    std::string dir = buffer;
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

bool WindowsFileSystem::setWorkingDir(const std::string& path) {
    return !path.empty() && ::chdir(toPosix(path).c_str()) == 0;
}

std::string WindowsFileSystem::getApplicationDir() {
    std::string path = getApplicationPath();
    auto slash = path.rfind('/');
    // E.g. "/opt/game/bin/run" gives "/opt/game/bin/"; an empty application path gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WindowsFileSystem::getTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string dir = (tmp && *tmp) ? tmp : "/tmp/";
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

std::string WindowsFileSystem::getSaveRootDir() { return saveRootFor(appName_); }

std::string WindowsFileSystem::saveRootFor(const std::string& appName, std::string* error,
                                           const platform::folders::UserEnvironment& environment) {
    // error receives data.error whether or not a path came back; an empty data home gives an empty
    // root. The application name passes through makeValidWindowsName before it becomes a folder
    // name.
    const platform::folders::BaseFolder data = platform::folders::getDataHome(environment);
    if (error)
        *error = data.error;
    if (data.path.empty())
        return {};
    return data.path + "Quorrin/" + makeValidWindowsName(appName) + "/";
}

std::string WindowsFileSystem::getAbsolutePath(const std::string& path) {
    if (path.empty())
        return {};
    std::string p = toPosix(path);
    // A relative path is joined to the working directory, which always ends with '/'.
    if (p.front() != '/') {
        std::string cwd = getWorkingDir();
        if (cwd.empty())
            return {};
        p = cwd + p;
    }
    return normalizeAbsolute(p);
}

std::string WindowsFileSystem::getPathRelativeToWorkingDir(const std::string& path) {
    return getRelativePath(path, getWorkingDir());
}

std::string WindowsFileSystem::getRelativePath(const std::string& path, const std::string& base) {
    std::string b = getAbsolutePath(base);
    if (b.empty())
        return {};
    if (b.back() != '/')
        b.push_back('/');
    std::string p = getAbsolutePath(path);
    if (p.empty())
        return {};

    const std::string& shorter = p.size() < b.size() ? p : b;
    std::size_t pos = 0;
    // E.g. base "/a/b/" and path "/a/c/d.txt" share "/a/" before 'c' meets 'b', so pos is 3. The
    // back-off below keeps pos on a component boundary: "/a/bc" against "/a/bd/" shares "/a/b" but
    // returns to 3.
    while (pos < shorter.size() && p[pos] == b[pos])
        ++pos;
    while (pos > 0 && p[pos - 1] != '/')
        --pos;
    if (pos == 0)
        return {};

    std::string rest = p.substr(pos);
    const std::string restBase = b.substr(pos);
    // One "../" per folder left in the base: the rest "b/" of the example has one '/', giving
    // "../c/d.txt".
    for (char c : restBase) {
        if (c == '/')
            rest.insert(0, "../");
    }
    return rest;
}

std::string WindowsFileSystem::getApplicationPath() {
    return readLink("/proc/self/exe");
}

} // namespace qx::fs
