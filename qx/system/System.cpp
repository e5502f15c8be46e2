/*
 * Keeps the region and the application name in process-wide variables, reads the user's language
 * from the locale environment variables, and turns region and language into a code. The time
 * helpers go through the C library clock and the reentrant localtime_r.
 */
#include "qx/system/System.h"

#include <cstdio>
#include <cstdlib>

namespace qx::system {

namespace {
// Europe until the frame calls setRegion.
s32 g_region = RegionEurope;

std::u16string& applicationName() {
    // Never destroyed: the name may be asked for during shutdown.
    static auto* name = new std::u16string();
    return *name;
}
} // namespace

std::string getLocaleSetting() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return value;
    }
    return {};
}

void setRegion(s32 region) { g_region = region; }
s32 getRegion() { return g_region; }

void setApplicationName(const std::u16string& name) { applicationName() = name; }
std::u16string getApplicationName() { return applicationName(); }

std::string getSystemLanguage() {
    // The language part of "language[_territory][.codeset][@modifier]".
    const std::string locale = getLocaleSetting();
    std::string lang;
    // Letters are taken up to the first non-letter and lower-cased: "de_DE.UTF-8" gives "de",
    // while "C" gives "c", which is not known and falls back to "en".
    for (char c : locale) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z')
            break;
        lang += c;
    }
    // Norwegian Bokmål and Nynorsk are both Norwegian.
    if (lang == "nb" || lang == "nn")
        return "no";
    for (const char* known : {"cs", "de", "en", "es", "fi", "fr", "it", "nl", "no", "pl", "pt", "ru", "tr"}) {
        if (lang == known)
            return lang;
    }
    return "en";
}

std::string getRegionLanguageCode(s32 region, const std::string& lang) {
    switch (region) {
    // In the United States region, Spanish and French get their own codes and every other language
    // gives "us". In Europe six languages keep their code and the rest become "en".
    case RegionUnitedStates:
        if (lang == "es")
            return "ue";
        if (lang == "fr")
            return "uf";
        return "us";
    case RegionEurope:
        for (const char* kept : {"en", "fr", "it", "es", "de", "nl"}) {
            if (lang == kept)
                return lang;
        }
        return "en";
    case RegionJapan:
        return "jp";
    default:
        return "en";
    }
}

std::string getRegionLanguageCode() { return getRegionLanguageCode(g_region, getSystemLanguage()); }

s64 getTime() { return static_cast<s64>(std::time(nullptr)); }

bool getLocalTime(s64 time, std::tm& out) {
    const std::time_t t = static_cast<std::time_t>(time);
    return localtime_r(&t, &out) != nullptr;
}

std::string getTimeOfDayText() {
    std::tm tm{};
    // A time the calendar cannot hold prints as midnight rather than as an empty text.
    if (!getLocalTime(getTime(), tm))
        return "00:00:00";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

} // namespace qx::system
