#pragma once
// Whole-file reads and writes of the save files on the save file system.
//
// A save is written to a side file (the name + ".new"), read back and
// checked, and only then moved over the old file, so a write that stops
// early or fails leaves the previous save as it was. A file that exists but
// cannot be used is moved aside to the name + ".damaged" before anything new
// is written in its place; when even that move fails, the name is held and
// no save replaces it until a later move succeeds.
#include <json/json.h>

#include <string>

#include "qx/code/Types.h"

namespace pibwren::progress {

// The application's save file system; the engine's save identifier without one.
s32 getSaveFileSystemId();

enum class ReadResult {
    MISSING,    // no such file
    UNREADABLE, // the file exists but could not be opened or read
    OK,
};

bool saveFileExists(const std::string& path);

// The whole file into bytes (cleared unless OK).
ReadResult readSaveFile(const std::string& path, std::string& bytes);

// Replaces the file with bytes; false (old file kept) when any step fails or
// the name is held.
bool commitSaveFile(const std::string& path, const std::string& bytes);
// The same for a JSON save container with its signature and version.
bool commitJsonSaveFile(const std::string& path, const Json::Value& value, const char (&signature)[4], u32 version);

// Reads a JSON save container; false when missing, unreadable or damaged.
bool readJsonSaveFile(const std::string& path, Json::Value& value, const char (&signature)[4], u32 version);

// Moves an unusable file aside to path + ".damaged" (replacing an older
// one); when that fails the name is held. Nothing for a missing file.
void keepDamagedFile(const std::string& path);
// Whether saves to the name are held back.
bool isHeld(const std::string& path);

} // namespace pibwren::progress
