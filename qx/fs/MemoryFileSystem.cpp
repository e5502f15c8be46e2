/*
 * Keeps a whole file system in two ordered containers: files_ maps a key to a Node whose bytes sit
 * behind a shared_ptr, and dirs_ holds directories created explicitly. key() turns backslashes
 * into '/' and drops trailing separators, so every lookup, insertion and prefix test sees one
 * spelling per path. Open files and listings are heap records whose addresses go into fileRecords_
 * and dirRecords_, and each handle call checks that set before casting, so a pointer this system
 * did not issue is refused. Times come from tick(), a counter that rises by one per call, not from
 * a clock.
 */
#include "qx/fs/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/PathUtils.h"

namespace qx::fs {

namespace {

// State of one open file: the key it was opened under, a share of the file's bytes, a cursor and
// the rights chosen by the open mode. Because the bytes are shared, a record keeps reading and
// writing the same buffer after the file is destroyed, moved or replaced by addFile.
struct MemoryRecord {
    std::string key;
    std::shared_ptr<std::vector<u8>> bytes;
    s64 position = 0;
    bool canRead = false;
    bool canWrite = false;
};

// Snapshot built by openDir, already filtered and sorted; readDir hands out entries[next] and
// advances, so files added or removed later do not show in a listing already open.
struct MemoryListing {
    std::vector<DirEntry> entries;
    std::size_t next = 0;
};

// Returns the record only when the file's data pointer is one this system issued and still holds;
// a null file, a closed file or another system's pointer give null.
MemoryRecord* memoryRecordOf(const std::set<void*>& owned, const FilePtr& file) {
    return file && owned.count(file->data) ? static_cast<MemoryRecord*>(file->data) : nullptr;
}

// True when key names something strictly inside dir. For dir "a/b", both "a/b/c" and "a/b/c/d"
// match, "a/bc" fails the separator test and "a/b" itself fails the length test.
bool isBelow(const std::string& key, const std::string& dir) {
    return key.size() > dir.size() + 1 && key.compare(0, dir.size(), dir) == 0 && key[dir.size()] == '/';
}

} // namespace

// When registration fails the local shared_ptr is the only owner, so returning an empty pointer
// destroys the new system at once.
std::shared_ptr<MemoryFileSystem> MemoryFileSystem::create(s32 identifier, char separator) {
    std::shared_ptr<MemoryFileSystem> system(new MemoryFileSystem(identifier, separator));
    if (!registerFileSystem(system.get(), identifier))
        return {};
    return system;
}

MemoryFileSystem::MemoryFileSystem(s32 identifier, char separator)
    : FileSystem(identifier), separator_(separator) {}

// Frees every record still open; File and Dir objects that point at them are not touched.
MemoryFileSystem::~MemoryFileSystem() {
    for (void* record : fileRecords_)
        delete static_cast<MemoryRecord*>(record);
    for (void* record : dirRecords_)
        delete static_cast<MemoryListing*>(record);
}

// Both separators are the same here; trailing ones do not count.
std::string MemoryFileSystem::key(const std::string& path) const {
    std::string k = path;
    std::replace(k.begin(), k.end(), '\\', '/');
    while (!k.empty() && k.back() == '/')
        k.pop_back();
    return k;
}

void MemoryFileSystem::addFile(const std::string& path, const std::string& bytes) {
    addFile(path, std::vector<u8>(bytes.begin(), bytes.end()));
}

// Each call makes a fresh buffer and stamps both times with one new tick, so re-adding a path
// resets its creation time and leaves records opened earlier working on the old buffer.
void MemoryFileSystem::addFile(const std::string& path, const std::vector<u8>& bytes) {
    Node& node = files_[key(path)];
    node.bytes = std::make_shared<std::vector<u8>>(bytes);
    node.creationTime = node.lastWriteTime = tick();
}

std::string MemoryFileSystem::contents(const std::string& path) const {
    auto it = files_.find(key(path));
    if (it == files_.end())
        return {};
    return std::string(it->second.bytes->begin(), it->second.bytes->end());
}

bool MemoryFileSystem::hasFile(const std::string& path) const {
    return files_.count(key(path)) > 0;
}

// files_ is a std::map, so paths come out in ascending order of their keys, with '/' already in
// place of any backslash and no trailing separator.
std::vector<std::string> MemoryFileSystem::filePaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : files_)
        paths.push_back(entry.first);
    return paths;
}

bool MemoryFileSystem::open(const FilePtr& file, const std::string& path, s32 mode) {
    // A File whose data is already set is refused, so one File never holds two records.
    if (!file || path.empty() || file->data)
        return false;
    const std::string k = key(path);
    // The root key and explicitly created directories cannot be opened as files; a directory that
    // exists only because files lie below it is not checked here.
    if (k.empty() || dirs_.count(k))
        return false;
    auto it = files_.find(k);
    const bool exists = it != files_.end();
    // Each mode reduces to three choices: must the file exist, may it be created, is it emptied.
    // MODE_AT_END is a flag on top of any mode and MODE_APPEND sets it too. Only MODE_READ drops
    // write access, and MODE_WRITE, MODE_WRITE_NEW, MODE_APPEND and MODE_WRITE_KEEP leave read
    // access off.
    bool mustExist = false, create = false, empty = false, atEnd = (mode & MODE_AT_END) != 0;
    bool canRead = false, canWrite = true;
    switch (mode & ~MODE_AT_END) {
    case MODE_READ: mustExist = true; canRead = true; canWrite = false; break;
    case MODE_WRITE:
    case MODE_WRITE_NEW: create = true; empty = true; break;
    case MODE_READ_WRITE:
    case MODE_READ_WRITE_EXISTING: mustExist = true; canRead = true; break;
    case MODE_APPEND: create = true; atEnd = true; break;
    case MODE_WRITE_KEEP: create = true; break;
    case MODE_READ_WRITE_EMPTIED: mustExist = true; canRead = true; empty = true; break;
    default: return false;
    }
    // A missing file fails for modes that need it; every valid mode sets mustExist or create, so
    // e.g. MODE_READ on an absent path returns false and leaves files_ unchanged.
    if (!exists && (mustExist || !create))
        return false;
    if (!exists) {
        Node& node = files_[k];
        node.bytes = std::make_shared<std::vector<u8>>();
        node.creationTime = node.lastWriteTime = tick();
        // The earlier iterator was end(), so it is looked up again after the insertion.
        it = files_.find(k);
    }
    // The shared buffer is cleared in place, so every other record open on this file sees length 0
    // too, with its position left where it was.
    if (empty) {
        it->second.bytes->clear();
        it->second.lastWriteTime = tick();
    }
    auto* record = new MemoryRecord{k, it->second.bytes, 0, canRead, canWrite};
    // E.g. appending to 10 stored bytes starts the record at position 10, so the first write lands
    // after the old content.
    if (atEnd)
        record->position = static_cast<s64>(record->bytes->size());
    fileRecords_.insert(record);
    file->data = record;
    return true;
}

bool MemoryFileSystem::close(File* file) {
    // Erasing from the set both checks that the pointer belongs here and makes a second close of
    // the same pointer fail.
    if (!file || !fileRecords_.erase(file->data))
        return false;
    delete static_cast<MemoryRecord*>(file->data);
    file->data = nullptr;
    return true;
}

s32 MemoryFileSystem::read(const FilePtr& file, void* buffer, s32 size) {
    MemoryRecord* record = memoryRecordOf(fileRecords_, file);
    // Write-only modes leave canRead false, so read returns 0 for them.
    if (!record || !record->canRead || !buffer || size <= 0)
        return 0;
    const s64 length = static_cast<s64>(record->bytes->size());
    // E.g. 10 bytes, position 8, size 5: count is 2 and position becomes 10. After a seek to 12,
    // length minus position is -2, clamped to 0, so nothing is copied and 0 is returned.
    const s64 count = std::clamp<s64>(length - record->position, 0, size);
    if (count > 0)
        std::memcpy(buffer, record->bytes->data() + record->position, static_cast<std::size_t>(count));
    record->position += count;
    return static_cast<s32>(count);
}

s32 MemoryFileSystem::write(const FilePtr& file, const void* buffer, s32 size) {
    MemoryRecord* record = memoryRecordOf(fileRecords_, file);
    if (!record || !record->canWrite || !buffer || size <= 0)
        return 0;
    auto& bytes = *record->bytes;
    // Writing past the end grows the buffer and resize zero-fills any gap: with 10 bytes, position
    // 12 and size 3, end is 15, bytes 10 and 11 become 0 and 12 to 14 take the data.
    const std::size_t end = static_cast<std::size_t>(record->position) + static_cast<std::size_t>(size);
    if (bytes.size() < end)
        bytes.resize(end);
    std::memcpy(bytes.data() + record->position, buffer, static_cast<std::size_t>(size));
    record->position = static_cast<s64>(end);
    auto it = files_.find(record->key);
    // The write time is stamped only when the key still names this same buffer; after a move,
    // destroy or addFile the key is gone or holds other bytes, and those are left alone.
    if (it != files_.end() && it->second.bytes == record->bytes)
        it->second.lastWriteTime = tick();
    return size;
}

bool MemoryFileSystem::seek(const FilePtr& file, s32 offset, s32 origin) {
    MemoryRecord* record = memoryRecordOf(fileRecords_, file);
    if (!record)
        return false;
    s64 base;
    switch (origin) {
    case ORIGIN_BEGIN: base = 0; break;
    case ORIGIN_CURRENT: base = record->position; break;
    case ORIGIN_END: base = static_cast<s64>(record->bytes->size()); break;
    default: return false;
    }
    // Only a negative target fails, leaving the position as it was; positions past the end are
    // accepted. E.g. ORIGIN_END with offset -4 on 10 bytes gives 6.
    if (base + offset < 0)
        return false;
    record->position = base + offset;
    return true;
}

s32 MemoryFileSystem::getPosition(const FilePtr& file) {
    MemoryRecord* record = memoryRecordOf(fileRecords_, file);
    return record ? static_cast<s32>(record->position) : 0;
}

s32 MemoryFileSystem::getLength(const FilePtr& file) {
    MemoryRecord* record = memoryRecordOf(fileRecords_, file);
    return record ? static_cast<s32>(record->bytes->size()) : 0;
}

u64 MemoryFileSystem::getCreationTime(const FilePtr& file) {
    MemoryRecord* record = memoryRecordOf(fileRecords_, file);
    // Times are found through the record's key, so a record whose file was moved or destroyed
    // since opening reports 0.
    auto it = record ? files_.find(record->key) : files_.end();
    return it != files_.end() ? it->second.creationTime : 0;
}

u64 MemoryFileSystem::getLastAccessTime(const FilePtr& file) {
    // Reads are not timed here, so the last write stands for the last access.
    return getLastWriteTime(file);
}

u64 MemoryFileSystem::getLastWriteTime(const FilePtr& file) {
    MemoryRecord* record = memoryRecordOf(fileRecords_, file);
    auto it = record ? files_.find(record->key) : files_.end();
    return it != files_.end() ? it->second.lastWriteTime : 0;
}

bool MemoryFileSystem::openDir(const DirPtr& dir, const std::string& path, const std::string& filter) {
    // dirExists also appends path to dirQueries_, so each openDir shows up there.
    if (!dir || dir->data || !dirExists(path))
        return false;
    const std::string base = key(path);
    std::set<std::string> seenDirs;
    auto* listing = new MemoryListing;
    // First path component below base. E.g. base "a" and key "a/b/c.txt" give rest "b/c.txt" and
    // name "b"; with the root as base the key itself is cut.
    auto childName = [&](const std::string& k) -> std::string {
        std::string rest = base.empty() ? k : k.substr(base.size() + 1);
        return rest.substr(0, rest.find('/'));
    };
    auto below = [&](const std::string& k) { return base.empty() ? !k.empty() : isBelow(k, base); };
    for (const auto& [k, node] : files_) {
        if (!below(k))
            continue;
        std::string name = childName(k);
        // Direct when the key is exactly base, '/', name. Under base "a", "a/x.txt" gives 1+1+5 =
        // 7, its full size, so it is listed as a file; "a/b/c.txt" gives 3 against 9, so "b" is
        // kept as a subdirectory instead.
        const bool direct = (base.empty() ? name.size() : base.size() + 1 + name.size()) == k.size();
        if (!direct) {
            seenDirs.insert(name);
            continue;
        }
        if (matchWildcard(name, filter)) {
            DirEntry e;
            e.name = name;
            e.isHidden = !name.empty() && name[0] == '.';
            e.size = static_cast<u32>(node.bytes->size());
            e.creationTime = node.creationTime;
            e.lastAccessTime = e.lastWriteTime = node.lastWriteTime;
            listing->entries.push_back(e);
        }
    }
    // Explicit directories add their first component below base too, so an empty created directory
    // still lists; the set merges names seen from files and from dirs_.
    for (const std::string& d : dirs_) {
        if (below(d))
            seenDirs.insert(childName(d));
    }
    for (const std::string& name : seenDirs) {
        if (matchWildcard(name, filter)) {
            DirEntry e;
            e.name = name;
            // Directory entries keep DirEntry's default size and times.
            e.isDirectory = true;
            e.isHidden = name[0] == '.';
            listing->entries.push_back(e);
        }
    }
    // Files and directories are sorted together by name, not grouped.
    std::sort(listing->entries.begin(), listing->entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    dirRecords_.insert(listing);
    dir->data = listing;
    return true;
}

bool MemoryFileSystem::closeDir(Dir* dir) {
    if (!dir || !dirRecords_.erase(dir->data))
        return false;
    delete static_cast<MemoryListing*>(dir->data);
    dir->data = nullptr;
    return true;
}

bool MemoryFileSystem::readDir(const DirPtr& dir, DirEntry& entry) {
    if (!dir || !dirRecords_.count(dir->data))
        return false;
    auto* listing = static_cast<MemoryListing*>(dir->data);
    if (listing->next >= listing->entries.size())
        return false;
    entry = listing->entries[listing->next++];
    return true;
}

bool MemoryFileSystem::fileExists(const std::string& path) {
    return !path.empty() && files_.count(key(path)) > 0;
}

bool MemoryFileSystem::destroyFile(const std::string& path) {
    // Records already open on the file keep their share of the bytes, so they can still read and
    // write after it is erased.
    return !path.empty() && files_.erase(key(path)) > 0;
}

bool MemoryFileSystem::copyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    auto it = files_.find(key(source));
    const std::string to = key(destination);
    if (it == files_.end() || to.empty() || dirs_.count(to) || (failIfExists && files_.count(to)))
        return false;
    // Copying a file onto itself is refused before any bytes move.
    if (to == it->first)
        return false;
    // The copy gets a new buffer and new ticks through addFile; records open on a replaced
    // destination keep its former bytes.
    std::vector<u8> bytes = *it->second.bytes;
    addFile(to, bytes);
    return true;
}

bool MemoryFileSystem::moveFile(const std::string& source, const std::string& destination, bool failIfExists) {
    auto it = files_.find(key(source));
    const std::string to = key(destination);
    if (it == files_.end() || to.empty() || dirs_.count(to) || (failIfExists && files_.count(to)))
        return false;
    // Moving a file onto its own key succeeds without touching it.
    if (to == it->first)
        return true;
    // The Node is copied with its shared buffer and both times, so records open on it keep the
    // same bytes, though their key now names nothing.
    Node node = it->second;
    files_.erase(it);
    files_[to] = node;
    return true;
}

bool MemoryFileSystem::dirExists(const std::string& path) {
    dirQueries_.push_back(path);
    const std::string k = key(path);
    // The root always exists. With only file "a/b/c.txt", "a" and "a/b" exist while "a/b/c.txt"
    // does not, as isBelow needs a strictly longer key.
    if (k.empty())
        return true;
    if (dirs_.count(k))
        return true;
    for (const auto& [name, node] : files_) {
        if (isBelow(name, k))
            return true;
    }
    for (const std::string& d : dirs_) {
        if (isBelow(d, k))
            return true;
    }
    return false;
}

bool MemoryFileSystem::createDir(const std::string& path) {
    dirQueries_.push_back(path);
    const std::string k = key(path);
    // A refusal matches either the exact string passed or its key, so refuseDir("a/b") also blocks
    // "a/b/" and "a\\b".
    if (k.empty() || refusedDirs_.count(path) || refusedDirs_.count(k) || files_.count(k) || dirs_.count(k))
        return false;
    // One level only: the parent must be there.
    auto slash = k.rfind('/');
    // A key such as "/x" has the root as its parent, which needs no check.
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = k.substr(0, slash);
        if (!dirs_.count(parent)) {
            // The parent counts when it was created explicitly or when some file lies below it;
            // directories below it in dirs_ are not consulted here.
            bool implicit = false;
            for (const auto& [name, node] : files_)
                implicit = implicit || isBelow(name, parent);
            if (!implicit)
                return false;
        }
    }
    dirs_.insert(k);
    return true;
}

bool MemoryFileSystem::destroyDir(const std::string& path) {
    const std::string k = key(path);
    // Only explicitly created directories can be destroyed, and only while nothing, file or
    // directory, lies below them.
    if (!dirs_.count(k))
        return false;
    for (const auto& [name, node] : files_) {
        if (isBelow(name, k))
            return false;
    }
    for (const std::string& d : dirs_) {
        if (isBelow(d, k))
            return false;
    }
    dirs_.erase(k);
    return true;
}

} // namespace qx::fs
