#pragma once
// Open files and directory listings of the registered file systems. Both live
// in shared pointers whose deleters close them through their file system, so
// the last owner releasing the pointer closes the file.
#include <memory>
#include <string>

#include "qx/code/Buffer.h"
#include "qx/code/Types.h"

namespace qx::fs {

class File;
class Dir;
using FilePtr = std::shared_ptr<File>;
using DirPtr = std::shared_ptr<Dir>;
using BufferPtr = std::shared_ptr<code::Buffer>;

// Called after an asynchronous read or write with the file and the user pointer.
using AsyncCallback = void (*)(FilePtr file, void* user);

// Open modes of FileSystem::open. Only these values (optionally with
// MODE_AT_END added) are accepted.
constexpr s32 MODE_READ = 1;                 // read an existing file
constexpr s32 MODE_WRITE = 2;                // write a new file (created or emptied)
constexpr s32 MODE_READ_WRITE = 3;           // read and write an existing file
constexpr s32 MODE_APPEND = 4;               // write, opened or created, positioned at the end
constexpr s32 MODE_WRITE_KEEP = 6;           // write, opened or created, keeping the content
constexpr s32 MODE_READ_WRITE_EXISTING = 7;  // as MODE_READ_WRITE
constexpr s32 MODE_WRITE_NEW = 10;           // as MODE_WRITE
constexpr s32 MODE_READ_WRITE_EMPTIED = 11;  // read and write an existing file, emptied
constexpr s32 MODE_AT_END = 0x10;            // added to a mode: position at the end after opening

// Seek origins.
constexpr s32 ORIGIN_BEGIN = 0;
constexpr s32 ORIGIN_CURRENT = 1;
constexpr s32 ORIGIN_END = 2;

// One open file. Made only by qx::fs::open; the file system keeps its own
// record for the open file in `data`.
class File {
public:
    explicit File(s32 id) : fileSystemId(id) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Each forwards to the free function of the same name on this file.
    BufferPtr getContent();
    s32 read(void* buffer, s32 size);
    s32 write(const void* buffer, s32 size);
    s32 getLength();
    bool seek(s32 offset, s32 origin);
    s32 getPosition();
    bool seekToBegin();
    u64 getLastWriteTime();

    s32 fileSystemId;
    void* data = nullptr;       // owned by the file system; null when not open
    std::weak_ptr<File> self;   // set by qx::fs::open
};

// One open directory listing. Made only by qx::fs::openDir.
class Dir {
public:
    explicit Dir(s32 id) : fileSystemId(id) {}
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    s32 fileSystemId;
    void* data = nullptr;       // owned by the file system; null when not open
    std::weak_ptr<Dir> self;
};

// One entry of a directory listing. Times are in the file system's own units
// (100-ns steps since 1601 on disk); 0 means none.
struct DirEntry {
    std::string name;
    bool isDirectory = false;
    bool isHidden = false;
    u32 size = 0;
    u64 creationTime = 0;
    u64 lastAccessTime = 0;
    u64 lastWriteTime = 0;
};

// Deleters of FilePtr and DirPtr: close through the file system, then free.
void releaseFile(File* file);
void releaseDir(Dir* dir);

} // namespace qx::fs
