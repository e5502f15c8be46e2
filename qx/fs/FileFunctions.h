#pragma once
// The registry of file systems by identifier and the free functions that
// reach them. Identifier 0 is the data file system, 1 the save file system.
// An unregistered identifier, an empty path or an empty file pointer gives
// the neutral answer (false, 0, an empty string or an empty pointer).
#include <string>

#include "qx/code/Types.h"
#include "qx/fs/File.h"
#include "qx/fs/FileSystem.h"

namespace qx::fs {

constexpr s32 DATA_FILE_SYSTEM = 0;
constexpr s32 SAVE_FILE_SYSTEM = 1;

// Registry. Registration does not take ownership.
bool registerFileSystem(FileSystem* system, s32 identifier);
bool unregisterFileSystem(s32 identifier);
FileSystem* getFileSystem(s32 identifier);

// Opening. Empty pointer on failure.
FilePtr open(const std::string& path, s32 mode, s32 fileSystemId);
DirPtr openDir(const std::string& path, const std::string& filter, s32 fileSystemId);

// On an open file.
s32 read(const FilePtr& file, void* buffer, s32 size);
s32 readAsync(const FilePtr& file, void* buffer, s32 size, AsyncCallback callback, void* user);
s32 write(const FilePtr& file, const void* buffer, s32 size);
s32 writeAsync(const FilePtr& file, const void* buffer, s32 size, AsyncCallback callback, void* user);
bool flush(const FilePtr& file);
BufferPtr getFileContent(const FilePtr& file);
bool isAsyncPending(const FilePtr& file);
bool isAsyncDone(const FilePtr& file);
bool waitAsync(const FilePtr& file);
bool cancelAsync(const FilePtr& file);
bool seek(const FilePtr& file, s32 offset, s32 origin);
bool seekToBegin(const FilePtr& file);
bool seekToEnd(const FilePtr& file);
s32 getPosition(const FilePtr& file);
s32 getLength(const FilePtr& file);
u64 getCreationTime(const FilePtr& file);
u64 getLastAccessTime(const FilePtr& file);
u64 getLastWriteTime(const FilePtr& file);

// Called by the deleters of FilePtr and DirPtr.
bool close(File* file);
bool closeDir(Dir* dir);
bool readDir(const DirPtr& dir, DirEntry& entry);

// By path.
bool fileExists(const std::string& path, s32 id);
// As fileExists, telling a failed look (FAILED, with its errno in *error when
// given) apart from a missing file; MISSING for an empty path or an
// unregistered identifier.
FileLook lookAtFile(const std::string& path, s32 id, s32* error = nullptr);
bool destroyFile(const std::string& path, s32 id);
bool copyFile(const std::string& source, const std::string& destination, bool failIfExists, s32 id);
bool moveFile(const std::string& source, const std::string& destination, bool failIfExists, s32 id);
bool dirExists(const std::string& path, s32 id);
bool createDir(const std::string& path, s32 id);
bool destroyDir(const std::string& path, s32 id);
bool setWorkingDir(const std::string& path, s32 id);
BufferPtr getFileContent(const std::string& path, s32 id);

// By identifier.
bool queryCapability1(s32 id);
bool queryCapability2(s32 id);
bool queryCapability3(s32 id);
bool queryCapability4(s32 id);
bool queryCapability5(s32 id);
bool queryCapability6(s32 id);
bool queryCapability7(s32 id);
bool createSaveRootDir(s32 id);
char getDirSeparator(s32 id);  // '/' when not registered
s32 queryInteger(s32 id);
std::string getWorkingDir(s32 id);
std::string getApplicationDir(s32 id);
std::string getTempDir(s32 id);
std::string getSaveRootDir(s32 id);
std::string getApplicationPath(s32 id);
std::string getAbsolutePath(const std::string& path, s32 id);
std::string getPathRelativeToWorkingDir(const std::string& path, s32 id);
std::string getRelativePath(const std::string& path, const std::string& base, s32 id);
// Why the last failed call on the system failed (an errno; 0 when unknown or
// not registered), and where a file is kept on disk (the path when unknown).
s32 getLastError(s32 id);
std::string getDiskPath(const std::string& path, s32 id);
// FileSystem::getTemporaryName; empty when not registered.
std::string getTemporaryName(const std::string& path, s32 id);

// Typed little-endian reads and writes. Each answers false (and writes
// nothing) for an empty pointer.
bool readBool(const FilePtr& file, bool* out);
bool writeBool(const FilePtr& file, bool value);
bool readU8(const FilePtr& file, u32* out);
bool readU16(const FilePtr& file, u16* out);
bool readU32(const FilePtr& file, u32* out);
bool writeU16(const FilePtr& file, u16 value);
bool writeU32(const FilePtr& file, u32 value);
bool readFloat(const FilePtr& file, f32* out);  // out = 0.0 on failure
bool writeFloat(const FilePtr& file, f32 value);
// u32 byte count, then the bytes.
bool readString(const FilePtr& file, std::string& out);
bool writeString(const FilePtr& file, const std::string& text);
// u16 byte count (2 x units), then UTF-16LE units. Texts of 32768 units or
// more do not fit the count and are refused before anything is written.
bool readWString(const FilePtr& file, std::u16string& out);
bool writeWString(const FilePtr& file, const std::u16string& text);

// True when both files exist and a was last written no earlier than b.
bool isFileNewer(const std::string& a, const std::string& b, s32 id);

} // namespace qx::fs
