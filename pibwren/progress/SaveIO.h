#pragma once
// Whole-file reads and writes of the save files on the save file system.
//
// A save is written to a side file (the name + ".new"), read back and
// checked, and only then moved over the old file, so a write that stops
// early or fails leaves the previous save as it was. A file that exists but
// cannot be used is moved aside to the name + ".damaged" before anything new
// is written in its place; when even that move fails, the name is held and
// no save replaces it until a later move succeeds.
//
// A file that exists but could not be read (an I/O error, no permission) is
// not known to be damaged: it stays where it is, and nothing more is saved
// in its folder (the profile's, or the global one) for the rest of the run,
// so a later start without the fault finds everything. The player is told
// once per file, in words, which folder and what could not be read; the
// first failed save in each folder is told once a run too, with what else
// that folder keeps, since later failures there are not told. The words come
// from the menu sheet in the game's language (English before it is loaded).
#include <json/json.h>

#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace pibwren::progress {

// The application's save file system; the engine's save identifier without one.
s32 getSaveFileSystemId();

enum class ReadResult {
    MISSING,    // no such file
    UNREADABLE, // the file exists but reading it failed: its folder is held for the run
    DAMAGED,    // the file exists but cannot be a save (too large, or a JSON container that does not read)
    OK,
};

bool saveFileExists(const std::string& path);

// The whole file into bytes (cleared unless OK). A file too large to hold
// is DAMAGED; the caller judges the bytes of an OK one.
ReadResult readSaveFile(const std::string& path, std::string& bytes);

// Replaces the file with bytes; false (old file kept) when any step fails or
// the name or its folder is held.
bool commitSaveFile(const std::string& path, const std::string& bytes);
// The same for a JSON save container with its signature and version.
bool commitJsonSaveFile(const std::string& path, const Json::Value& value, const char (&signature)[4], u32 version);

// Reads a JSON save container; OK only when it reads whole and sound.
ReadResult readJsonSaveFile(const std::string& path, Json::Value& value, const char (&signature)[4], u32 version);

// Moves an unusable file aside to path + ".damaged" (replacing an older
// one); when that fails the name is held. Nothing for a missing file, nor in
// a folder held after a failed read.
void keepDamagedFile(const std::string& path);
// Whether saves to the name are held back (for either reason).
bool isHeld(const std::string& path);
// Whether the file exists but could not be read in this run (so what it
// holds is not known).
bool wasUnreadable(const std::string& path);

// Shows the files that could not be read since the last call, in one box
// (its text also on standard error); nothing when there are none.
void tellReadFailures();
// Shows, in one box (its text also on standard error), the online
// stand-in's own files that could not be read or moved aside since it
// started or the last call; nothing when there are none.
void tellOnlineFileFailures();
// Forgets every hold and what was told, as a new run of the game does.
void startNewRun();

// Whether this process holds the save folder's lock, so that no other copy
// of the game saves there while it runs (false until set).
void setSaveFolderLocked(bool locked);
bool isSaveFolderLocked();
// Removes what saves killed midway left beside the given save files: each
// one's side file (the name + ".new") and the save file system's temporary
// of that side file; nothing else. Only for a run that holds the lock.
void removeSaveLeftovers(const std::vector<std::string>& paths);

} // namespace pibwren::progress
