/*
 * Funnels every data problem through one process-wide record: a line goes to stderr the first time
 * it is seen, and the optional listener receives every line, repeats included.
 */
#include "qx/fs/MissingFiles.h"

#include <cstdio>
#include <mutex>
#include <set>


namespace qx::fs {

namespace {

struct Reports {
    std::mutex mutex;
    std::set<std::string> said;
    DataProblemListener listener;
};

Reports& reports() {
    static Reports* r = new Reports(); // outlives every static that may still report at exit
    return *r;
}

} // namespace

void reportDataProblem(const std::string& what, const std::string& name) {
    const std::string line = what + ": " + name;
    Reports& r = reports();
    DataProblemListener listener;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // The listener is copied under the lock and called after it is released, so a listener
        // that reports again or replaces itself does not block on the same mutex. Duplicates are
        // judged by the whole line, so one name under two kinds prints twice.
        listener = r.listener;
        if (r.said.insert(line).second) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        }
    }
    if (listener)
        listener(line);
}

void reportDataFileFailure(const std::string& path, s32 fileSystemId) {
    if (fileSystemId != DATA_FILE_SYSTEM)
        return;
    if (fileExists(path, DATA_FILE_SYSTEM))
        reportUnreadableDataFile(path);
    else
        reportMissingDataFile(path);
}

void setDataProblemListener(DataProblemListener listener) {
    Reports& r = reports();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.listener = std::move(listener);
}

} // namespace qx::fs
