/*
 * Keeps one process-wide map from identifier to FileSystem and sends every free function to the
 * system registered under the identifier it is given, or under the one stored in a File or Dir.
 * open and openDir create the record, hand it to the system and wrap it in a shared pointer whose
 * deleter closes it through the same lookup. The typed reads and writes use only read, write and
 * getLength, so they work the same on any registered system. File's members lock the record's self
 * pointer and call the free functions with it.
 */
#include "qx/fs/FileFunctions.h"

#include <cstring>
#include <map>
#include <vector>

#include "qx/code/Buffer.h"

namespace qx::fs {

namespace {

// Built on first use so registration from static constructors is safe.
std::map<s32, FileSystem*>& registry() {
    static std::map<s32, FileSystem*> systems;
    return systems;
}

// An empty pointer gives null, so each forwarded call on an empty FilePtr returns its neutral
// value without reaching a system.
FileSystem* systemOf(const FilePtr& file) {
    return file ? getFileSystem(file->fileSystemId) : nullptr;
}

} // namespace

// ---- registry ----

bool registerFileSystem(FileSystem* system, s32 identifier) {
    if (!system)
        return false;
    // emplace never replaces, so a second registration under a taken identifier fails and the
    // first system stays in place with its flag untouched.
    auto [it, inserted] = registry().emplace(identifier, system);
    (void)it;
    if (!inserted)
        return false;
    // The flag is what lets the FileSystem destructor remove its own entry.
    system->registered_ = true;
    return true;
}

bool unregisterFileSystem(s32 identifier) {
    // Only removes the map entry; the system object itself is neither deleted nor told.
    return registry().erase(identifier) > 0;
}

FileSystem* getFileSystem(s32 identifier) {
    auto& systems = registry();
    // find rather than operator[], so looking up an unknown identifier does not add a null entry
    // to the map.
    auto it = systems.find(identifier);
    return it == systems.end() ? nullptr : it->second;
}

// ---- records and deleters ----

void releaseFile(File* file) {
    if (!file)
        return;
    // Closing goes through the registry, so a system unregistered before the last owner lets go is
    // not called; the record is freed either way.
    close(file);
    file->self.reset();
    delete file;
}

void releaseDir(Dir* dir) {
    if (!dir)
        return;
    closeDir(dir);
    dir->self.reset();
    delete dir;
}

FilePtr open(const std::string& path, s32 mode, s32 fileSystemId) {
    FileSystem* system = getFileSystem(fileSystemId);
    if (!system)
        return {};
    // The deleter is attached before the system sees the file, so every exit path frees the record
    // through releaseFile.
    FilePtr file(new File(fileSystemId), releaseFile);
    // Set before system->open so the system can already reach the owning pointer from the record.
    file->self = file;
    // On failure the only owner is dropped on return, so releaseFile runs and the system's close
    // is called on the file it failed to open.
    if (!system->open(file, path, mode))
        return {};
    return file;
}

DirPtr openDir(const std::string& path, const std::string& filter, s32 fileSystemId) {
    FileSystem* system = getFileSystem(fileSystemId);
    if (!system)
        return {};
    DirPtr dir(new Dir(fileSystemId), releaseDir);
    dir->self = dir;
    if (!system->openDir(dir, path, filter))
        return {};
    return dir;
}

bool close(File* file) {
    if (!file)
        return false;
    FileSystem* system = getFileSystem(file->fileSystemId);
    return system ? system->close(file) : false;
}

bool closeDir(Dir* dir) {
    if (!dir)
        return false;
    FileSystem* system = getFileSystem(dir->fileSystemId);
    return system ? system->closeDir(dir) : false;
}

bool readDir(const DirPtr& dir, DirEntry& entry) {
    if (!dir)
        return false;
    FileSystem* system = getFileSystem(dir->fileSystemId);
    return system ? system->readDir(dir, entry) : false;
}

// ---- on an open file ----

#define QX_FS_FORWARD(result, neutral, name, params, args)  \
    result name params {                                    \
        FileSystem* system = systemOf(file);                \
        return system ? system->name args : neutral;        \
    }

// Each line below defines a free function that looks up the file's system and calls its member of
// the same name, or returns the given neutral value when the pointer is empty or the identifier is
// unregistered.
QX_FS_FORWARD(s32, 0, read, (const FilePtr& file, void* buffer, s32 size), (file, buffer, size))
QX_FS_FORWARD(s32, 0, readAsync,
              (const FilePtr& file, void* buffer, s32 size, AsyncCallback callback, void* user),
              (file, buffer, size, callback, user))
QX_FS_FORWARD(s32, 0, write, (const FilePtr& file, const void* buffer, s32 size), (file, buffer, size))
QX_FS_FORWARD(s32, 0, writeAsync,
              (const FilePtr& file, const void* buffer, s32 size, AsyncCallback callback, void* user),
              (file, buffer, size, callback, user))
QX_FS_FORWARD(bool, false, flush, (const FilePtr& file), (file))
QX_FS_FORWARD(BufferPtr, BufferPtr(), getFileContent, (const FilePtr& file), (file))
QX_FS_FORWARD(bool, false, isAsyncPending, (const FilePtr& file), (file))
QX_FS_FORWARD(bool, false, isAsyncDone, (const FilePtr& file), (file))
QX_FS_FORWARD(bool, false, waitAsync, (const FilePtr& file), (file))
QX_FS_FORWARD(bool, false, cancelAsync, (const FilePtr& file), (file))
QX_FS_FORWARD(bool, false, seek, (const FilePtr& file, s32 offset, s32 origin), (file, offset, origin))
QX_FS_FORWARD(bool, false, seekToBegin, (const FilePtr& file), (file))
QX_FS_FORWARD(bool, false, seekToEnd, (const FilePtr& file), (file))
QX_FS_FORWARD(s32, 0, getPosition, (const FilePtr& file), (file))
QX_FS_FORWARD(s32, 0, getLength, (const FilePtr& file), (file))
QX_FS_FORWARD(u64, 0, getCreationTime, (const FilePtr& file), (file))
QX_FS_FORWARD(u64, 0, getLastAccessTime, (const FilePtr& file), (file))
QX_FS_FORWARD(u64, 0, getLastWriteTime, (const FilePtr& file), (file))

#undef QX_FS_FORWARD

// ---- by path ----

bool fileExists(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() && system->fileExists(path);
}

FileLook lookAtFile(const std::string& path, s32 id, s32* error) {
    FileSystem* system = getFileSystem(id);
    s32 why = 0;
    // The system's error is copied out only for FAILED; FOUND and MISSING, including the empty
    // path and the unregistered identifier, report 0.
    const FileLook look = system && !path.empty() ? system->lookAtFile(path, why) : FileLook::MISSING;
    if (error)
        *error = look == FileLook::FAILED ? why : 0;
    return look;
}

bool destroyFile(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() && system->destroyFile(path);
}

bool copyFile(const std::string& source, const std::string& destination, bool failIfExists, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !source.empty() && !destination.empty() &&
           system->copyFile(source, destination, failIfExists);
}

bool moveFile(const std::string& source, const std::string& destination, bool failIfExists, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !source.empty() && !destination.empty() &&
           system->moveFile(source, destination, failIfExists);
}

bool dirExists(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() && system->dirExists(path);
}

bool createDir(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() && system->createDir(path);
}

bool destroyDir(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() && system->destroyDir(path);
}

bool setWorkingDir(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() && system->setWorkingDir(path);
}

BufferPtr getFileContent(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    if (!system || path.empty())
        return {};
    return system->getFileContent(path);
}

// ---- by identifier ----

#define QX_FS_QUERY(result, neutral, name, call)       \
    result name(s32 id) {                              \
        FileSystem* system = getFileSystem(id);        \
        return system ? system->call() : neutral;      \
    }

// Each line defines a free function that calls the named member of the system under the
// identifier; getDirSeparator falls back to '/', the others to false, 0 or an empty string.
QX_FS_QUERY(bool, false, queryCapability1, capability1)
QX_FS_QUERY(bool, false, queryCapability2, capability2)
QX_FS_QUERY(bool, false, queryCapability3, capability3)
QX_FS_QUERY(bool, false, queryCapability4, capability4)
QX_FS_QUERY(bool, false, queryCapability5, capability5)
QX_FS_QUERY(bool, false, queryCapability6, capability6)
QX_FS_QUERY(bool, false, queryCapability7, capability7)
QX_FS_QUERY(bool, false, createSaveRootDir, createSaveRootDir)
QX_FS_QUERY(char, '/', getDirSeparator, getDirSeparator)
QX_FS_QUERY(s32, 0, queryInteger, queryInteger)
QX_FS_QUERY(std::string, std::string(), getWorkingDir, getWorkingDir)
QX_FS_QUERY(std::string, std::string(), getApplicationDir, getApplicationDir)
QX_FS_QUERY(std::string, std::string(), getTempDir, getTempDir)
QX_FS_QUERY(std::string, std::string(), getSaveRootDir, getSaveRootDir)
QX_FS_QUERY(std::string, std::string(), getApplicationPath, getApplicationPath)
QX_FS_QUERY(s32, 0, getLastError, getLastError)

#undef QX_FS_QUERY

std::string getAbsolutePath(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() ? system->getAbsolutePath(path) : std::string();
}

std::string getPathRelativeToWorkingDir(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() ? system->getPathRelativeToWorkingDir(path) : std::string();
}

std::string getRelativePath(const std::string& path, const std::string& base, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() && !base.empty() ? system->getRelativePath(path, base) : std::string();
}

std::string getDiskPath(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    // Unlike its neighbours, an empty path is passed on and an unregistered identifier gives the
    // path back unchanged rather than an empty string.
    return system ? system->getDiskPath(path) : path;
}

std::string getTemporaryName(const std::string& path, s32 id) {
    FileSystem* system = getFileSystem(id);
    return system && !path.empty() ? system->getTemporaryName(path) : std::string();
}

// ---- typed reads and writes ----

namespace {

// Reads count (1 to 4) little-endian bytes into *value; *value is left alone
// when the file has fewer.
bool readLE(const FilePtr& file, u32* value, s32 count) {
    // Sized for at most 4 bytes, so count must stay within 1 to 4.
    u8 bytes[4];
    if (read(file, bytes, count) != count)
        return false;
    u32 v = 0;
    // Byte i is shifted by 8*i: bytes 34 12 with count 2 give 0x1234.
    for (s32 i = 0; i < count; ++i)
        v |= u32(bytes[i]) << (8 * i);
    *value = v;
    return true;
}

bool writeLE(const FilePtr& file, u64 value, s32 count) {
    u8 bytes[8];
    // Lowest byte first: 0x1234 with count 2 gives bytes 34 12.
    for (s32 i = 0; i < count; ++i)
        bytes[i] = static_cast<u8>(value >> (8 * i));
    return write(file, bytes, count) == count;
}

} // namespace

bool readBool(const FilePtr& file, bool* out) {
    u32 byte = 0;
    if (!file || !out || !readLE(file, &byte, 1))
        return false;
    *out = byte != 0;
    return true;
}

bool writeBool(const FilePtr& file, bool value) {
    return file && writeLE(file, value ? 1 : 0, 1);
}

bool readU8(const FilePtr& file, u32* out) {
    return file && out && readLE(file, out, 1);
}

bool readU16(const FilePtr& file, u16* out) {
    if (!file || !out)
        return false;
    *out = 0;
    u32 value = 0;
    if (!readLE(file, &value, 2))
        return false;
    *out = static_cast<u16>(value);
    return true;
}

bool readU32(const FilePtr& file, u32* out) {
    if (!file || !out)
        return false;
    *out = 0;
    return readLE(file, out, 4);
}

bool writeU16(const FilePtr& file, u16 value) {
    return file && writeLE(file, value, 2);
}

bool writeU32(const FilePtr& file, u32 value) {
    return file && writeLE(file, value, 4);
}

bool readFloat(const FilePtr& file, f32* out) {
    if (!out)
        return false;
    u32 bits = 0;
    if (!readU32(file, &bits)) {
        *out = 0.0f;
        return false;
    }
    // memcpy carries the bit pattern over unchanged: 0x3F800000 reads back as 1.0f.
    std::memcpy(out, &bits, 4);
    return true;
}

bool writeFloat(const FilePtr& file, f32 value) {
    u32 bits;
    // The float's bits are stored as a u32, so 1.0f is written as the bytes 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    return writeU32(file, bits);
}

bool readString(const FilePtr& file, std::string& out) {
    u32 count = 0;
    if (!readU32(file, &count))
        return false;
    if (count == 0) {
        out.clear();
        return true;
    }
    // A count larger than the whole file cannot be satisfied, so it is refused before any
    // allocation; a count of 0xFFFFFFFF does not allocate 4 GiB.
    if (count > static_cast<u32>(getLength(file)))
        return false;
    std::string text(count, '\0');
    if (read(file, text.data(), static_cast<s32>(count)) != static_cast<s32>(count))
        return false;
    // out is changed only when every byte arrived, so a failed read leaves its old text.
    out = std::move(text);
    return true;
}

bool writeString(const FilePtr& file, const std::string& text) {
    // Counts beyond the signed transfer size cannot be written in one piece.
    if (!file || text.size() > 0x7FFFFFFFu)
        return false;
    // An empty text is stored as the count alone: four zero bytes.
    if (!writeU32(file, static_cast<u32>(text.size())))
        return false;
    if (text.empty())
        return true;
    const s32 size = static_cast<s32>(text.size());
    return write(file, text.data(), size) == size;
}

bool readWString(const FilePtr& file, std::u16string& out) {
    u16 count = 0;
    if (!readU16(file, &count))
        return false;
    // The count is in bytes, so below 2 there is no whole unit and the result is the empty text.
    if (count < 2) {
        out.clear();
        return true;
    }
    if (getLength(file) < count / 2)
        return false;
    // All units in one transfer; a short one leaves the position where the
    // unit-by-unit reads would have.
    const s32 units = count / 2;
    std::vector<u8> bytes(static_cast<std::size_t>(units) * 2);
    const s32 got = read(file, bytes.data(), units * 2);
    // Cleared before the result is checked, so a short read leaves out empty.
    out.clear();
    if (got != units * 2)
        return false;
    out.reserve(static_cast<std::size_t>(units));
    for (s32 i = 0; i < units; ++i)
        out.push_back(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return true;
}

bool writeWString(const FilePtr& file, const std::u16string& text) {
    // The byte count is a u16: 32768 units or more would wrap it, leaving a
    // file that reads back as a different text. Refuse before writing.
    if (!file || text.size() >= 32768)
        return false;
    // The stored count is in bytes: three units are written as the count 6, then 6 bytes.
    if (!writeU16(file, static_cast<u16>(text.size() * 2)))
        return false;
    if (text.empty())
        return true;
    std::vector<u8> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<u8>(unit));
        bytes.push_back(static_cast<u8>(unit >> 8));
    }
    const s32 size = static_cast<s32>(bytes.size());
    return write(file, bytes.data(), size) == size;
}

bool isFileNewer(const std::string& a, const std::string& b, s32 id) {
    if (a.empty() || b.empty() || !getFileSystem(id))
        return false;
    u64 times[2] = {0, 0};
    const std::string* paths[2] = {&a, &b};
    for (s32 i = 0; i < 2; ++i) {
        // Each file is checked and opened in turn, and any missing or unopenable file answers
        // false.
        if (!fileExists(*paths[i], id))
            return false;
        FilePtr file = open(*paths[i], MODE_READ, id);
        if (!file)
            return false;
        times[i] = getLastWriteTime(file);
    }
    // Equal times count as newer: a file compared with itself answers true.
    return times[0] >= times[1];
}

// ---- File members ----

BufferPtr File::getContent() { return fs::getFileContent(self.lock()); }
// Each member locks self; once the last owner is gone the lock is empty and the free function
// gives its neutral answer.
s32 File::read(void* buffer, s32 size) { return fs::read(self.lock(), buffer, size); }
s32 File::write(const void* buffer, s32 size) { return fs::write(self.lock(), buffer, size); }
s32 File::getLength() { return fs::getLength(self.lock()); }
bool File::seek(s32 offset, s32 origin) { return fs::seek(self.lock(), offset, origin); }
s32 File::getPosition() { return fs::getPosition(self.lock()); }
bool File::seekToBegin() { return fs::seekToBegin(self.lock()); }
u64 File::getLastWriteTime() { return fs::getLastWriteTime(self.lock()); }

} // namespace qx::fs
