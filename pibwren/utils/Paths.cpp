/*
 * Keeps the two path roots in one function-local record that initPaths fills and the getters read.
 * The folder builders and the winter check use no other state. The data-path filter works on its
 * argument alone.
 */
#include "pibwren/utils/Paths.h"

#include "qx/fs/FileFunctions.h"

namespace pibwren::utils {

namespace {

// The ready flag is set only by initPaths, after both strings.
struct Roots {
    std::string data;
    std::string save;
    bool ready = false;
};

Roots& roots() {
    static Roots value;
    return value;
}

} // namespace

void initPaths() {
    Roots& r = roots();
    r.data = "";
    r.save = "savedata/";
    r.ready = true;
}

bool arePathsReady() { return roots().ready; }
const std::string& getDataRoot() { return roots().data; }
const std::string& getSaveRoot() { return roots().save; }

// With the empty data root that initPaths sets, the working folder is left as it is.
void setWorkingDirectoryToDataRoot() {
    if (!getDataRoot().empty())
        qx::fs::setWorkingDir(getDataRoot(), qx::fs::DATA_FILE_SYSTEM);
}

std::string getSpritesFolder() { return "sprites/"; }
std::string getTilesFolder() { return "tiles/"; }
std::string getAnimDataPath() { return getDataRoot() + "animdata/"; }

bool isWinterSeason() { return isWinterSeason(qx::system::DateTime::getCurrentDateTime()); }

// Every day of December gives true, 2 January gives true and 3 January gives false.
bool isWinterSeason(const qx::system::DateTime& today) {
    return today.getMonth() == 12 || (today.getMonth() == 1 && today.getDay() < 3);
}

bool isSafeDataPath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\')
        return false;
    // Any second character ':' is refused, so "C:x" fails even without a separator.
    if (path.size() > 1 && path[1] == ':') // a drive letter
        return false;
    // The path is split on both separators, empty segments included. "a/../b" fails at its second
    // segment, while "a/..b" and "a//b" pass, since only a whole ".." segment counts.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace pibwren::utils
