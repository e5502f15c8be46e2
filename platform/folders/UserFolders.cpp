#include "platform/folders/UserFolders.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::folders {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> lookUpHome(uid_t uid) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 1024);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !found->pw_dir)
            return std::nullopt;
        return std::string(found->pw_dir);
    }
}

bool isAbsolute(const std::optional<std::string>& path) { return path && !path->empty() && (*path)[0] == '/'; }

std::string withSlash(std::string path) {
    if (path.back() != '/')
        path.push_back('/');
    return path;
}

BaseFolder baseFolder(const std::optional<std::string>& xdgValue, const char* xdgName, const char* belowHome,
                      const UserEnvironment& environment) {
    if (isAbsolute(xdgValue))
        return {withSlash(*xdgValue), {}};
    if (isAbsolute(environment.home))
        return {withSlash(*environment.home) + belowHome, {}};
    if (isAbsolute(environment.userDatabaseHome))
        return {withSlash(*environment.userDatabaseHome) + belowHome, {}};
    // Lines short enough for a message box, which does not wrap them.
    return {{},
            std::string("No folder for the user's files:\nneither ") + xdgName +
                " nor HOME is set to an absolute path,\nand the user database has no home folder for user " +
                std::to_string(environment.userId) + "."};
}

std::string describe(const std::string& folder, int error) { return folder + ": " + std::strerror(error); }

// The descriptors of the locks this process holds (each plus one; 0 is a free
// slot). A lock belongs to an open file, which a forked child shares: a child
// that outlived the game (a message box left on screen after the game was
// killed) would keep the folder locked. So every forked child closes these
// at once; a program started with exec loses them anyway (close-on-exec).
std::atomic<int> gHeldLocks[16];

void closeHeldLocksInChild() {
    for (std::atomic<int>& slot : gHeldLocks) {
        const int held = slot.exchange(0, std::memory_order_relaxed);
        if (held != 0)
            ::close(held - 1);
    }
}

bool rememberHeldLock(int fd) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, closeHeldLocksInChild); });
    for (std::atomic<int>& slot : gHeldLocks) {
        int free = 0;
        if (slot.compare_exchange_strong(free, fd + 1))
            return true;
    }
    return false;
}

void forgetHeldLock(int fd) {
    for (std::atomic<int>& slot : gHeldLocks) {
        int held = fd + 1;
        if (slot.compare_exchange_strong(held, 0))
            return;
    }
}

} // namespace

UserEnvironment UserEnvironment::current() {
    UserEnvironment environment;
    environment.xdgDataHome = variable("XDG_DATA_HOME");
    environment.xdgConfigHome = variable("XDG_CONFIG_HOME");
    environment.home = variable("HOME");
    environment.userId = static_cast<u32>(::getuid());
    // The user database is asked only when the variables do not settle it.
    if (!isAbsolute(environment.home))
        environment.userDatabaseHome = lookUpHome(::getuid());
    return environment;
}

BaseFolder getDataHome(const UserEnvironment& environment) {
    return baseFolder(environment.xdgDataHome, "XDG_DATA_HOME", ".local/share/", environment);
}

BaseFolder getConfigHome(const UserEnvironment& environment) {
    return baseFolder(environment.xdgConfigHome, "XDG_CONFIG_HOME", ".config/", environment);
}

bool makeFolders(const std::string& folder, std::string* reason) {
    auto fail = [&](const std::string& part, int error) {
        if (reason)
            *reason = describe(part, error);
        return false;
    };
    if (folder.empty())
        return fail(folder, ENOENT);
    // Each folder from the top down: an existing one is passed, a missing one
    // made; the first that is neither stops with its own reason.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (!part.empty() && part.back() != '/') {
            struct stat st {};
            if (::stat(part.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode))
                    return fail(part, ENOTDIR);
            } else if (errno != ENOENT) {
                return fail(part, errno);
            } else if (::mkdir(part.c_str(), 0700) != 0) {
                // Made by someone else meanwhile is fine when it is a folder.
                const int error = errno;
                if (error != EEXIST || ::stat(part.c_str(), &st) != 0)
                    return fail(part, error);
                if (!S_ISDIR(st.st_mode))
                    return fail(part, ENOTDIR);
            }
        }
        if (end == std::string::npos)
            return true;
    }
}

std::string saveFolderError(const std::string& folder, const std::string& reason) {
    return "Could not create the save folder\n" + folder + "\n" + reason + ".";
}

namespace {

// A second account that may write the folder must be able to open the lock
// file (reading is enough for flock), or its copy of the game would not
// notice this one; its group need not be the file's. The owner lets anyone
// read the file, which holds nothing (who may reach it is the folder's
// business), whatever the umask or an earlier version made it; it never
// grants writing.
void letEveryoneRead(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || file.st_uid != ::geteuid())
        return;
    const mode_t mode = file.st_mode & 07777;
    if ((mode & 0444) != 0444)
        ::fchmod(fd, mode | 0444); // at worst another account is not refused, as before
}

} // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(other.fd_), owner_(other.owner_), error_(std::move(other.error_)) {
    other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        owner_ = other.owner_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

FolderLock::~FolderLock() { release(); }

FolderLock::Result FolderLock::acquire(const std::string& folder, const std::string& fileName) {
    release();
    error_.clear();
    const std::string path = withSlash(folder.empty() ? std::string("./") : folder) + fileName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // The reason is the first open's: a folder that cannot be written
        // and holds no lock file yet is "Permission denied" or "Read-only
        // file system", not the second open's "No such file or directory".
        const int error = errno;
        if (error == EACCES || error == EROFS || error == EPERM)
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); // flock needs no write access
        if (fd < 0) {
            error_ = describe(path, error);
            return UNLOCKABLE;
        }
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return HELD;
        error_ = describe(path, error);
        return UNLOCKABLE;
    }
    if (!rememberHeldLock(fd)) {
        ::close(fd);
        error_ = describe(path, EMFILE);
        return UNLOCKABLE;
    }
    letEveryoneRead(fd);
    fd_ = fd;
    owner_ = ::getpid();
    return LOCKED;
}

void FolderLock::release() {
    if (fd_ < 0)
        return;
    // In a forked child the descriptor was closed at the fork (and its
    // number may have been reused since): only the holder closes it.
    // Closing the only descriptor of the open file drops the lock; the file
    // stays, so that another start never races its removal.
    if (owner_ == ::getpid()) {
        forgetHeldLock(fd_);
        ::close(fd_);
    }
    fd_ = -1;
}

bool FolderLock::isLocked() const { return fd_ >= 0 && owner_ == ::getpid(); }

} // namespace platform::folders
