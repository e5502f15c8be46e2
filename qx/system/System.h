#pragma once
// Process-wide values the frame publishes at start-up (region, application
// name), the user's language and the local time of day.
#include <ctime>
#include <string>

#include "qx/code/Types.h"

namespace qx::system {

// Regions.
constexpr s32 RegionJapan = 0;
constexpr s32 RegionUnitedStates = 1;
constexpr s32 RegionEurope = 2;

void setRegion(s32 region);
s32 getRegion();

void setApplicationName(const std::u16string& name);
std::u16string getApplicationName();

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, or "".
std::string getLocaleSetting();

// The user's language as a two-letter code, from the first of LC_ALL,
// LC_MESSAGES and LANG that is set ("de_DE.UTF-8" gives "de"). Only the
// languages the engine knows are reported: cs, de, en, es, fi, fr, it, nl,
// no, pl, pt, ru, tr; every other language (and no setting) gives "en".
std::string getSystemLanguage();

// The system language when the localisation sheet holds texts in it, else
// "en"; selects that language on the sheet and returns its code.
template <typename Sheet>
std::string selectSystemLanguage(Sheet& sheet) {
    std::string code = getSystemLanguage();
    if (!sheet.isLanguageSupported(code))
        code = "en";
    sheet.setLanguage(code);
    return code;
}

// A code derived from the region and the system language.
std::string getRegionLanguageCode();
// The same rule for given values.
std::string getRegionLanguageCode(s32 region, const std::string& systemLanguage);

// Seconds since the epoch, and their local calendar time (false when the
// time cannot be represented).
s64 getTime();
bool getLocalTime(s64 time, std::tm& out);

// The local time as "hh:mm:ss".
std::string getTimeOfDayText();

} // namespace qx::system
