#pragma once
// Path helpers shared by the file systems and their callers. Separators are
// '\\' and '/' unless a function says otherwise.
#include <string>

#include "qx/code/Types.h"

namespace qx::fs {

// Case-sensitive wildcard match: '*' any run of characters (none included),
// '?' any one character. A null pattern is an empty one.
bool matchWildcard(const char* name, const char* pattern);
bool matchWildcard(const std::string& name, const std::string& pattern);

// Text after the last '.', when it follows the last separator; else "".
std::string getExtension(const std::string& path);
// Up to and including the last separator; "" without one.
std::string getDirectory(const std::string& path);
// Trailing separators dropped, then getDirectory.
std::string getParentDirectory(const std::string& path);
// Text after the last separator ("." and ".." after a separator give "").
std::string getFileName(const std::string& path);
// Trailing separators dropped, then getFileName.
std::string getLastPathComponent(const std::string& path);
std::string getFileNameWithoutExtension(const std::string& path);
// With '/' only: puts directory in front of the last component.
std::string insertDirectoryBeforeFileName(const std::string& path, const std::string& directory);

// Turns every separator of `separators` into the file system's own, collapses
// runs of separators and removes "." and ".." segments. A ".." that would
// climb above the start gives "".
std::string compactPath(const std::string& path, const std::string& separators, s32 fileSystemId);
std::string compactPath(const std::string& path);

// Creates every folder of the path in turn (the last piece included).
bool createDirectories(const std::string& path, s32 fileSystemId);

// Replaces characters that cannot be part of a file name by '_' and trims a
// trailing run of blanks and dots.
std::string makeValidWindowsName(const std::string& name);

} // namespace qx::fs
