/*
 * Keeps a 24-byte record of how far each start got, so the next start can tell a clean shutdown,
 * an interrupted run, a new installation or an upgrade apart. StartupState builds and checks
 * records and owns the step and install-type state. StartupStateWin stores the record in one file
 * through the readData and writeData overrides. init must read before its first write, because
 * every writeStep replaces the record that readPrevious needs.
 */
#include "qx/app/StartupState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/crash/FaultHold.h"
#include "platform/folders/UserFolders.h"
#include "qx/fs/PathUtils.h"
#include "qx/math/hash/CRC32.h"

namespace qx::app {

namespace {

// Four bytes including the terminating zero, so sizeof gives 4 and all four are written and
// compared.
constexpr char SIGNATURE[4] = {'S', 'S', 'T', '\0'};
constexpr u32 FORMAT_VERSION = 1;

// Little-endian, low byte first: 0x01020304 is appended as 04 03 02 01.
void putU32(std::string& out, u32 value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Inverse of putU32; the caller must provide at least 4 readable bytes.
u32 getU32(const u8* bytes) {
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

// Step names are indexed by step - 1 because steps start at 1. Install type names are indexed by
// the type itself.
const char* const STEP_NAMES[] = {"pre_init", "system_init", "client_init", "running", "in_background", "shutdown"};
const char* const INSTALL_TYPE_NAMES[] = {"new_install", "upgrade", "normal"};

// Retries short writes and writes interrupted by a signal. Any other error, or a write of 0 bytes,
// fails the whole call.
bool writeAll(int fd, const u8* bytes, s32 size) {
    s32 done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<s32>(n);
    }
    return true;
}

} // namespace

StartupState::StartupState(s32 versionNumber, s32 revision)
    : versionNumber_(versionNumber), revision_(revision) {}

void StartupState::init() {
    readPrevious();
    writeStep(STEP_PRE_INIT);
}

// Layout: signature 4 + format 4 + CRC 4 + body 12 = 24 = RECORD_SIZE. The CRC covers only the
// body, so the signature and format are checked on their own.
std::string StartupState::buildRecord(s32 versionNumber, s32 revision, s32 step) {
    std::string body;
    putU32(body, static_cast<u32>(versionNumber));
    putU32(body, static_cast<u32>(revision));
    putU32(body, static_cast<u32>(step));
    const u32 crc = math::hash::CRC32::calcCRC(reinterpret_cast<const u8*>(body.data()),
                                               static_cast<s32>(body.size()));
    std::string record(SIGNATURE, sizeof(SIGNATURE));
    putU32(record, FORMAT_VERSION);
    putU32(record, crc);
    return record + body;
}

void StartupState::writeStep(s32 step) {
    // Any failure inside writeData is dropped here.
    const std::string record = buildRecord(versionNumber_, revision_, step);
    writeData(reinterpret_cast<const u8*>(record.data()), static_cast<s32>(record.size()));
}

void StartupState::readPrevious() {
    u8 record[RECORD_SIZE] = {};
    // A missing, unreadable or wrongly sized record reads as a first start.
    if (!readData(record, RECORD_SIZE)) {
        installType_ = INSTALL_NEW;
        previousStep_ = STEP_NONE;
        return;
    }
    const u8* body = record + 12;
    // A record that exists but fails any check is treated as left by an earlier build: upgrade,
    // with an invalid previous step.
    if (std::memcmp(record, SIGNATURE, 4) != 0 || getU32(record + 4) != FORMAT_VERSION ||
        getU32(record + 8) != math::hash::CRC32::calcCRC(body, 12)) {
        installType_ = INSTALL_UPGRADE;
        previousStep_ = STEP_INVALID;
        return;
    }
    const s32 version = static_cast<s32>(getU32(body));
    const s32 revision = static_cast<s32>(getU32(body + 4));
    previousStep_ = static_cast<s32>(getU32(body + 8));
    // For example, a record from version 5 revision 2 read by version 5 revision 3 gives
    // INSTALL_UPGRADE.
    installType_ = (version == versionNumber_ && revision == revision_) ? INSTALL_NORMAL : INSTALL_UPGRADE;
}

std::string StartupState::getStepName(s32 step) {
    // Only 1..6 have names, so STEP_NONE and STEP_INVALID both give "".
    return step >= 1 && step <= 6 ? STEP_NAMES[step - 1] : "";
}

std::string StartupState::getInstallTypeName(s32 type) {
    return type >= 0 && type <= 2 ? INSTALL_TYPE_NAMES[type] : "";
}

// The inverse of getStepName: "" gives STEP_NONE and any unknown name gives STEP_INVALID.
s32 StartupState::parseStepName(const std::string& name) {
    if (name.empty())
        return STEP_NONE;
    for (s32 i = 0; i < 6; ++i) {
        if (name == STEP_NAMES[i])
            return i + 1;
    }
    return STEP_INVALID;
}

s32 StartupState::parseInstallTypeName(const std::string& name) {
    // No name matches "", so an empty string gives INSTALL_UNKNOWN.
    for (s32 i = 0; i < 3; ++i) {
        if (name == INSTALL_TYPE_NAMES[i])
            return i;
    }
    return INSTALL_UNKNOWN;
}

// ---- file storage ----

std::string StartupStateWin::recordPathFor(const std::string& appName) {
    const std::string base = platform::folders::getConfigHome().path;
    if (base.empty())
        return {};
    // An empty path makes both readData and writeData fail, so every start then reads as a new
    // installation.
    return base + "Quorrin/Games/" + fs::makeValidWindowsName(appName) + "/startupstate";
}

StartupStateWin::StartupStateWin(s32 versionNumber, s32 revision, const std::string& appName)
    : StartupState(versionNumber, revision), recordPath_(recordPathFor(appName)) {
    // Called here rather than in the base constructor, because the virtual readData and writeData
    // reach this class only once it is constructed and recordPath_ is set.
    init();
}

bool StartupStateWin::writeData(const u8* bytes, s32 size) {
    if (recordPath_.empty() || !bytes || size < 0)
        return false;
    // A faulted process writes nothing (platform/crash/FaultHold.h).
    platform::crash::holdIfFaulted();
    // The record's folder may not exist on a first run.
    if (!platform::folders::makeFolders(fs::getDirectory(recordPath_)))
        return false;
    // Written aside and renamed over the old record, so a crash mid-write
    // leaves either the old record or the new one, never a torn one.
    const std::string temp = recordPath_ + ".new";
    // Truncated on open, so a leftover ".new" from an earlier failed write is overwritten.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // fsync runs before the rename so the new bytes are on disk before they take the record's
    // name.
    bool ok = writeAll(fd, bytes, size) && ::fsync(fd) == 0;
    // close always runs, even after a failed write; its own failure also fails the write.
    ok = ::close(fd) == 0 && ok;
    // A fault that came while the record was being written (in another
    // thread) leaves the record as it was: the run reads as crashed.
    platform::crash::holdIfFaulted();
    // On any failure the temporary file is removed and the old record stays in place.
    if (!ok || ::rename(temp.c_str(), recordPath_.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool StartupStateWin::readData(u8* buffer, s32 size) {
    if (recordPath_.empty() || !buffer || size < 0)
        return false;
    int fd = ::open(recordPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // A size other than exactly size bytes, or a path that is not a regular file, reads as no
    // record.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
    s32 done = 0;
    while (ok && done < size) {
        ssize_t n = ::read(fd, buffer + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<s32>(n);
    }
    ::close(fd);
    // A file that ends early stops the loop with ok false.
    return ok && done == size;
}

} // namespace qx::app
