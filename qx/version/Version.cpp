/*
 * Stores the version set by setVersion in file-local state; the revision answers are constants.
 */
#include "qx/version/Version.h"

namespace qx::version {

namespace {
s32 g_number = 0;

std::string& versionText() {
    // Allocated and never freed, so the string outlives static destruction.
    static auto* text = new std::string();
    return *text;
}
} // namespace

void setVersion(s32 number, const std::string& text) {
    g_number = number;
    versionText() = text;
}

s32 getVersionNumber() { return g_number; }
std::string getVersionText() { return versionText(); }

s32 getRevisionNumber() { return 6666; }
std::string getRevisionText() { return "undef"; }

} // namespace qx::version
