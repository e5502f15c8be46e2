/*
 * String helpers for paths; most treat both '\\' and '/' as separators,
 * insertDirectoryBeforeFileName looks only for '/', and compactPath and createDirectories use the
 * separator the given file system reports. Apart from that separator query, only createDirectories
 * touches a file system, checking and creating each prefix in turn.
 */
#include "qx/fs/PathUtils.h"

#include <vector>

#include "qx/fs/FileFunctions.h"
#include "qx/str/StringUtils.h"

namespace qx::fs {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string::size_type lastSeparator(const std::string& path) {
    return path.find_last_of("\\/");
}

// Stops at two characters so a lone root separator survives: "a//" becomes "a", "//" stays "/".
std::string stripTrailingSeparators(std::string path) {
    while (path.size() >= 2 && isSeparator(path.back()))
        path.pop_back();
    return path;
}

} // namespace

bool matchWildcard(const char* name, const char* pattern) {
    if (!pattern)
        pattern = "";
    if (!name)
        name = "";
    // Greedy match with one backtrack point: the last '*' seen. Equivalent to
    // trying every split of the name for each '*', without the exponential cost.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    // Trace of "abcbd" against "a*bd": 'a' matches; '*' saves pattern "bd" and name "bcbd"; 'b'
    // matches, then 'd' meets 'c', so the name restarts one later at "cbd" against "bd", fails on
    // 'c', restarts at "bd" and matches to the end.
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Leftover '*'s match nothing, so "abc" matches "abc**" but not "abc?".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool matchWildcard(const std::string& name, const std::string& pattern) {
    return matchWildcard(name.c_str(), pattern.c_str());
}

std::string getExtension(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    // A dot inside a folder name is not an extension: "v1.2/readme" gives "", while "a.tar.gz"
    // gives "gz".
    auto sep = lastSeparator(path);
    if (sep != std::string::npos && sep > dot)
        return {};
    return path.substr(dot + 1);
}

std::string getDirectory(const std::string& path) {
    auto sep = lastSeparator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string getParentDirectory(const std::string& path) {
    return getDirectory(stripTrailingSeparators(path));
}

std::string getFileName(const std::string& path) {
    auto sep = lastSeparator(path);
    // Without any separator the whole path is returned, "." and ".." included.
    if (sep == std::string::npos)
        return path;
    std::string name = path.substr(sep + 1);
    if (name == "." || name == "..")
        return {};
    return name;
}

std::string getLastPathComponent(const std::string& path) {
    return getFileName(stripTrailingSeparators(path));
}

std::string getFileNameWithoutExtension(const std::string& path) {
    std::string name = getFileName(path);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string insertDirectoryBeforeFileName(const std::string& path, const std::string& directory) {
    // E.g. "x/y.png" with "hd" gives "x/hd/y.png"; a bare "y.png" gives "hd/y.png".
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return directory + "/" + path;
    return path.substr(0, slash) + "/" + directory + "/" + path.substr(slash + 1);
}

std::string compactPath(const std::string& input, const std::string& separators, s32 fileSystemId) {
    // The target separator is the file system's own; every other character listed in separators
    // becomes it.
    const char sep = getDirSeparator(fileSystemId);
    const std::string sepText(1, sep);
    std::string path = input;
    for (char c : separators) {
        if (c != sep)
            str::replaceAll(path, std::string(1, c), sepText);
    }
    if (path.empty())
        return path;

    // Rejoining loses any leading or trailing separator, so both are noted first and put back.
    const bool leading = path.front() == sep;
    const bool trailing = path.back() == sep;
    path = str::join(str::split(path, sepText, false), sepText);
    if (leading)
        path.insert(path.begin(), sep);
    if (trailing)
        path.push_back(sep);

    // "." segments.
    const std::string dotLead = "." + sepText;
    // Repeated leading "./" pieces go one by one: "././a" becomes "a".
    while (path.compare(0, dotLead.size(), dotLead) == 0)
        path.erase(0, dotLead.size());
    const std::string dotMid = sepText + "." + sepText;
    for (auto pos = path.find(dotMid); pos != std::string::npos; pos = path.find(dotMid))
        path.replace(pos, dotMid.size(), sepText);

    // ".." segments, each with the segment before it.
    const std::string upLead = ".." + sepText;
    const std::string upMid = sepText + ".." + sepText;
    for (;;) {
        if (path.compare(0, upLead.size(), upLead) == 0)
            return {};
        auto pos = path.find(upMid);
        if (pos == std::string::npos)
            break;
        if (pos == 0)
            return {};
        // E.g. "a/b/c/../d/": "/../" is found at 5 and the separator before it at 3, so "c/../" is
        // erased, leaving "a/b/d/". In "a/../../x" the first pass leaves "../x", which the next
        // pass turns into "". A path starting "/../" also gives "".
        auto prev = path.rfind(sep, pos - 1);
        auto start = prev == std::string::npos ? 0 : prev + 1;
        path.erase(start, pos + upMid.size() - start);
    }
    return path;
}

std::string compactPath(const std::string& path) {
    return compactPath(path, "\\/", DATA_FILE_SYSTEM);
}

bool createDirectories(const std::string& path, s32 fileSystemId) {
    const std::string compacted = compactPath(path, "\\/", fileSystemId);
    const char sep = getDirSeparator(fileSystemId);
    // An absolute path keeps its leading separator in every prefix. E.g. "a/b/c" checks or creates
    // "a/", "a/b/" and "a/b/c/" in order and stops at the first failure; an empty compacted path
    // creates nothing and returns true.
    std::string prefix;
    if (!compacted.empty() && compacted.front() == sep)
        prefix.push_back(sep);
    for (const std::string& piece : str::split(compacted, std::string(1, sep), false)) {
        prefix += piece;
        prefix.push_back(sep);
        if (!dirExists(prefix, fileSystemId) && !createDir(prefix, fileSystemId))
            return false;
    }
    return true;
}

std::string makeValidWindowsName(const std::string& input) {
    if (input.empty())
        return {};
    std::string name = input;
    for (const char* bad : {"<", ">", ":", "\"", "/", "\\", "|", "?", "*"})
        str::replaceAll(name, bad, "_");
    // E.g. "name. " trims to "name." and the dot then becomes '_', giving "name_"; a name of only
    // blanks gives "".
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
        name = str::trim(name, " \t\n\r");
        if (name.empty())
            return {};
        if (name.back() == '.')
            name.back() = '_';
    }
    return name;
}

} // namespace qx::fs
