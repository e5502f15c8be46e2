#pragma once
// The user's geographical location as the platform's geographical
// identifiers (the numbers Windows uses for nations and regions, e.g. the
// United States 244, the United Kingdom 242, Germany 94), taken from the
// territory of the user's locale.
#include <string>

#include "qx/code/Types.h"

namespace qx::system {

// Classes of location.
constexpr s32 GeoClassNation = 16;
constexpr s32 GeoClassRegion = 14;

struct GeoIds {
    s32 nation = 0;
    s32 region = 0; // the world region the nation lies in (e.g. Northern Europe)
};

// The territory of a locale name "language[_territory][.codeset][@modifier]"
// as two upper-case letters ("en_GB.UTF-8" gives "GB"); "" when it names none.
std::string localeTerritory(const std::string& locale);

// The identifiers of an ISO 3166-1 two-letter code (either case); both 0 for
// a code that is not one.
GeoIds geoIdsForTerritory(const std::string& code);

// The user's nation (GeoClassNation) or region (GeoClassRegion) from the
// territory of the locale setting (getLocaleSetting); 0 when the locale names
// no territory, and for any other class.
s32 getUserGeoId(s32 geoClass);

} // namespace qx::system
