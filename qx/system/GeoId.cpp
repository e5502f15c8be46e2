/*
 * Maps the user's locale to the platform's geographical identifiers. The territory letters are cut
 * out of the locale name, upper-cased and looked up by binary search in a constant table sorted by
 * code; each row carries the nation identifier and the identifier of its world region. Every miss,
 * from a locale without a territory to an unknown code, ends as a pair of zeros, so getUserGeoId
 * answers 0 rather than failing.
 */
#include "qx/system/GeoId.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "qx/system/System.h"

namespace qx::system {

namespace {

// World regions (the United Nations' sub-regions) by geographical identifier.
enum Region : s32 {
    // These numbers are stored in Territory::region and handed out unchanged for GeoClassRegion;
    // AQ is the only row placed in WORLD.
    NAF = 42487,    // Northern Africa
    EAF = 47603,    // Eastern Africa
    MAF = 42484,    // Middle Africa
    SAF = 10039883, // Southern Africa
    WAF = 42483,    // Western Africa
    CAR = 10039880, // Caribbean
    CAM = 27082,    // Central America
    SAM = 31396,    // South America
    NAM = 23581,    // Northern America
    CAS = 47590,    // Central Asia
    EAS = 47600,    // Eastern Asia
    SEA = 47599,    // South-Eastern Asia
    SAS = 47614,    // Southern Asia
    WAS = 47611,    // Middle East (Western Asia)
    EEU = 47609,    // Eastern Europe
    NEU = 10039882, // Northern Europe
    SEU = 47610,    // Southern Europe
    WEU = 10210824, // Western Europe
    ANZ = 10210825, // Australia and New Zealand
    MEL = 20900,    // Melanesia
    MIC = 21206,    // Micronesia
    POL = 26286,    // Polynesia
    WORLD = 39070,  // in no region (Antarctica)
};

// One table row, aggregate-initialised from a string literal, so code holds two letters plus the
// terminating zero that strcmp in the lookup relies on.
struct Territory {
    char code[3];
    // The nation identifier returned for GeoClassNation.
    s32 nation;
    // One of the Region values.
    s32 region;
};

// Every ISO 3166-1 code, in code order.
constexpr Territory TERRITORIES[] = {
    {"AD", 8, SEU}, {"AE", 224, WAS}, {"AF", 3, SAS},
    {"AG", 2, CAR}, {"AI", 300, CAR}, {"AL", 6, SEU},
    {"AM", 7, WAS}, {"AO", 9, MAF}, {"AQ", 301, WORLD},
    {"AR", 11, SAM}, {"AS", 10, POL}, {"AT", 14, WEU},
    {"AU", 12, ANZ}, {"AW", 302, CAR}, {"AX", 10028789, NEU},
    {"AZ", 5, WAS}, {"BA", 25, SEU}, {"BB", 18, CAR},
    {"BD", 23, SAS}, {"BE", 21, WEU}, {"BF", 245, WAF},
    {"BG", 35, EEU}, {"BH", 17, WAS}, {"BI", 38, EAF},
    {"BJ", 28, WAF}, {"BL", 161832015, CAR}, {"BM", 20, NAM},
    {"BN", 37, SEA}, {"BO", 26, SAM}, {"BQ", 161832258, CAR},
    {"BR", 32, SAM}, {"BS", 22, CAR}, {"BT", 34, SAS},
    {"BV", 306, SAM}, {"BW", 19, SAF}, {"BY", 29, EEU},
    {"BZ", 24, CAM}, {"CA", 39, NAM}, {"CC", 311, ANZ},
    {"CD", 44, MAF}, {"CF", 55, MAF}, {"CG", 43, MAF},
    {"CH", 223, WEU}, {"CI", 119, WAF}, {"CK", 312, POL},
    {"CL", 46, SAM}, {"CM", 49, MAF}, {"CN", 45, EAS},
    {"CO", 51, SAM}, {"CR", 54, CAM}, {"CU", 56, CAR},
    {"CV", 57, WAF}, {"CW", 273, CAR}, {"CX", 309, ANZ},
    {"CY", 59, WAS}, {"CZ", 75, EEU}, {"DE", 94, WEU},
    {"DJ", 62, EAF}, {"DK", 61, NEU}, {"DM", 63, CAR},
    {"DO", 65, CAR}, {"DZ", 4, NAF}, {"EC", 66, SAM},
    {"EE", 70, NEU}, {"EG", 67, NAF}, {"EH", 257, NAF},
    {"ER", 71, EAF}, {"ES", 217, SEU}, {"ET", 73, EAF},
    {"FI", 77, NEU}, {"FJ", 78, MEL}, {"FK", 315, SAM},
    {"FM", 80, MIC}, {"FO", 81, NEU}, {"FR", 84, WEU},
    {"GA", 87, MAF}, {"GB", 242, NEU}, {"GD", 91, CAR},
    {"GE", 88, WAS}, {"GF", 317, SAM}, {"GG", 324, NEU},
    {"GH", 89, WAF}, {"GI", 90, SEU}, {"GL", 93, NAM},
    {"GM", 86, WAF}, {"GN", 100, WAF}, {"GP", 321, CAR},
    {"GQ", 69, MAF}, {"GR", 98, SEU}, {"GS", 342, SAM},
    {"GT", 99, CAM}, {"GU", 322, MIC}, {"GW", 196, WAF},
    {"GY", 101, SAM}, {"HK", 104, EAS}, {"HM", 325, ANZ},
    {"HN", 106, CAM}, {"HR", 108, SEU}, {"HT", 103, CAR},
    {"HU", 109, EEU}, {"ID", 111, SEA}, {"IE", 68, NEU},
    {"IL", 117, WAS}, {"IM", 15126, NEU}, {"IN", 113, SAS},
    {"IO", 114, EAF}, {"IQ", 121, WAS}, {"IR", 116, SAS},
    {"IS", 110, NEU}, {"IT", 118, SEU}, {"JE", 328, NEU},
    {"JM", 124, CAR}, {"JO", 126, WAS}, {"JP", 122, EAS},
    {"KE", 129, EAF}, {"KG", 130, CAS}, {"KH", 40, SEA},
    {"KI", 133, MIC}, {"KM", 50, EAF}, {"KN", 207, CAR},
    {"KP", 131, EAS}, {"KR", 134, EAS}, {"KW", 136, WAS},
    {"KY", 307, CAR}, {"KZ", 137, CAS}, {"LA", 138, SEA},
    {"LB", 139, WAS}, {"LC", 218, CAR}, {"LI", 145, WEU},
    {"LK", 42, SAS}, {"LR", 142, WAF}, {"LS", 146, SAF},
    {"LT", 141, NEU}, {"LU", 147, WEU}, {"LV", 140, NEU},
    {"LY", 148, NAF}, {"MA", 159, NAF}, {"MC", 158, WEU},
    {"MD", 152, EEU}, {"ME", 270, SEU}, {"MF", 31706, CAR},
    {"MG", 149, EAF}, {"MH", 199, MIC}, {"MK", 19618, SEU},
    {"ML", 157, WAF}, {"MM", 27, SEA}, {"MN", 154, EAS},
    {"MO", 151, EAS}, {"MP", 337, MIC}, {"MQ", 330, CAR},
    {"MR", 162, WAF}, {"MS", 332, CAR}, {"MT", 163, SEU},
    {"MU", 160, EAF}, {"MV", 165, SAS}, {"MW", 156, EAF},
    {"MX", 166, CAM}, {"MY", 167, SEA}, {"MZ", 168, EAF},
    {"NA", 254, SAF}, {"NC", 334, MEL}, {"NE", 173, WAF},
    {"NF", 336, ANZ}, {"NG", 175, WAF}, {"NI", 182, CAM},
    {"NL", 176, WEU}, {"NO", 177, NEU}, {"NP", 178, SAS},
    {"NR", 180, MIC}, {"NU", 335, POL}, {"NZ", 183, ANZ},
    {"OM", 164, WAS}, {"PA", 192, CAM}, {"PE", 187, SAM},
    {"PF", 318, POL}, {"PG", 194, MEL}, {"PH", 201, SEA},
    {"PK", 190, SAS}, {"PL", 191, EEU}, {"PM", 206, NAM},
    {"PN", 339, POL}, {"PR", 202, CAR}, {"PS", 184, WAS},
    {"PT", 193, SEU}, {"PW", 195, MIC}, {"PY", 185, SAM},
    {"QA", 197, WAS}, {"RE", 198, EAF}, {"RO", 200, EEU},
    {"RS", 271, SEU}, {"RU", 203, EEU}, {"RW", 204, EAF},
    {"SA", 205, WAS}, {"SB", 30, MEL}, {"SC", 208, EAF},
    {"SD", 219, NAF}, {"SE", 221, NEU}, {"SG", 215, SEA},
    {"SH", 343, WAF}, {"SI", 212, SEU}, {"SJ", 220, NEU},
    {"SK", 143, EEU}, {"SL", 213, WAF}, {"SM", 214, SEU},
    {"SN", 210, WAF}, {"SO", 216, EAF}, {"SR", 181, SAM},
    {"SS", 276, EAF}, {"ST", 233, MAF}, {"SV", 72, CAM},
    {"SX", 30967, CAR}, {"SY", 222, WAS}, {"SZ", 260, SAF},
    {"TC", 349, CAR}, {"TD", 41, MAF}, {"TF", 319, EAF},
    {"TG", 232, WAF}, {"TH", 227, SEA}, {"TJ", 228, CAS},
    {"TK", 347, POL}, {"TL", 7299303, SEA}, {"TM", 238, CAS},
    {"TN", 234, NAF}, {"TO", 231, POL}, {"TR", 235, WAS},
    {"TT", 225, CAR}, {"TV", 236, POL}, {"TW", 237, EAS},
    {"TZ", 239, EAF}, {"UA", 241, EEU}, {"UG", 240, EAF},
    {"UM", 161832256, MIC}, {"US", 244, NAM}, {"UY", 246, SAM},
    {"UZ", 247, CAS}, {"VA", 253, SEU}, {"VC", 248, CAR},
    {"VE", 249, SAM}, {"VG", 351, CAR}, {"VI", 252, CAR},
    {"VN", 251, SEA}, {"VU", 174, MEL}, {"WF", 352, POL},
    {"WS", 259, POL}, {"YE", 261, WAS}, {"YT", 331, EAF},
    {"ZA", 209, SAF}, {"ZM", 263, EAF}, {"ZW", 264, EAF},
};

} // namespace

std::string localeTerritory(const std::string& locale) {
    // Only the first underscore starts the territory; a name without one, such as "C" or "POSIX",
    // has none.
    const size_t start = locale.find('_');
    if (start == std::string::npos)
        return {};
    // The territory ends at the codeset or the modifier, whichever comes first, or at the end of
    // the name. For "sr_RS@latin", start is 2, end is 5 and the part is "RS".
    const size_t end = locale.find_first_of(".@", start + 1);
    const std::string part = locale.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    // Anything but exactly two characters is refused, so a three-character area code gives "".
    if (part.size() != 2)
        return {};
    std::string code;
    // Letters are upper-cased one by one, and any other character rejects the whole part, so "e1"
    // gives "" rather than a partial code.
    for (char c : part) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            return {};
        code += c;
    }
    return code;
}

GeoIds geoIdsForTerritory(const std::string& code) {
    if (code.size() != 2)
        return {};
    // A fixed buffer with its own terminator lets strcmp compare it with the table codes; the loop
    // below also visits the terminator and leaves it as it is.
    char key[3] = {code[0], code[1], 0};
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // lower_bound needs the table in ascending strcmp order, so a row inserted out of order can
    // make lookups miss. The comparator takes the row first and the key second, as lower_bound
    // passes them.
    const auto* found = std::lower_bound(std::begin(TERRITORIES), std::end(TERRITORIES), key,
                                         [](const Territory& t, const char* k) { return std::strcmp(t.code, k) < 0; });
    // lower_bound returns the first row not below the key, so a code absent from the table lands
    // on a neighbour and is caught by the exact comparison.
    if (found == std::end(TERRITORIES) || std::strcmp(found->code, key) != 0)
        return {};
    return {found->nation, found->region};
}

s32 getUserGeoId(s32 geoClass) {
    // Both steps turn failure into an empty result: no territory gives "", and "" fails the size
    // check, so ids stays at zeros.
    const GeoIds ids = geoIdsForTerritory(localeTerritory(getLocaleSetting()));
    switch (geoClass) {
    case GeoClassNation: return ids.nation;
    case GeoClassRegion: return ids.region;
    // Classes other than nation and region are not looked up; they answer 0 like an unknown
    // territory.
    default: return 0;
    }
}

} // namespace qx::system
