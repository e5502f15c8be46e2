/*
 * Tests the locale-driven helpers (system language, user geographic identifiers and regional
 * language codes), the application name and time-of-day text, the Timer singleton and the
 * ComHelper use count. The LocaleEnv fixture snapshots LC_ALL, LC_MESSAGES and LANG in SetUp and
 * restores them in TearDown. Each case can therefore set the three variables through locale()
 * without leaking into later tests. FakeSheet is handed to selectSystemLanguage; it offers a fixed
 * list of supported codes and records the code it is given. The region and ComHelper tests change
 * process-wide state and put it back before ending.
 */
#include "qx/system/ComHelper.h"
#include "qx/system/GeoId.h"
#include "qx/system/System.h"
#include "qx/system/Timer.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

using namespace qx::system;

namespace {

// Sets the locale variables for one test and puts the old values back.
class LocaleEnv : public ::testing::Test {
protected:
    // Order matters: TearDown pairs saved_[i] with kVars[i]. This is also the precedence order the
    // language and territory cases expect.
    static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (const char* var : kVars) {
            const char* v = std::getenv(var);
            // An unset variable is stored as nullopt rather than an empty string, so TearDown can
            // unset it again instead of leaving it set but empty.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i)
            set(kVars[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // A null value unsets the variable; setenv's last argument 1 overwrites an existing value.
    static void set(const char* var, const char* value) {
        if (value)
            setenv(var, value, 1);
        else
            unsetenv(var);
    }
    // All three variables are set every time, so a value left by an earlier case in the same test
    // never decides a later one.
    static void locale(const char* all, const char* messages, const char* lang) {
        set("LC_ALL", all);
        set("LC_MESSAGES", messages);
        set("LANG", lang);
    }

    std::vector<std::optional<std::string>> saved_;
};

struct FakeSheet {
    std::vector<std::string> languages;
    // Holds the last code passed to setLanguage, and stays empty until then.
    std::string selected;
    bool isLanguageSupported(const std::string& code) const {
        return std::find(languages.begin(), languages.end(), code) != languages.end();
    }
    void setLanguage(const std::string& code) { selected = code; }
};

} // namespace

// The language is the part before '_', '.' or '@' of the first non-empty variable, so "pl_PL@euro"
// gives "pl". Both nb and nn give "no". ja, zh, ko, the C and POSIX locales, and having no
// variable set all give "en".
TEST_F(LocaleEnv, SystemLanguageFromLocaleVariables) {
    const struct {
        const char *all, *messages, *lang, *expected;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"},
        {"fr_FR.UTF-8", "it_IT", "de_DE", "fr"},      // LC_ALL first
        {nullptr, "it_IT.UTF-8", "de_DE", "it"},      // then LC_MESSAGES
        {"", "", "nl_NL", "nl"},                      // empty counts as unset
        {nullptr, nullptr, "pt_BR.UTF-8", "pt"},
        {nullptr, nullptr, "cs_CZ", "cs"},
        {nullptr, nullptr, "fi", "fi"},
        {nullptr, nullptr, "pl_PL@euro", "pl"},
        {nullptr, nullptr, "ru_RU.KOI8-R", "ru"},
        {nullptr, nullptr, "tr_TR", "tr"},
        {nullptr, nullptr, "es_ES", "es"},
        {nullptr, nullptr, "nb_NO.UTF-8", "no"},
        {nullptr, nullptr, "nn_NO", "no"},
        {nullptr, nullptr, "ja_JP.UTF-8", "en"},
        {nullptr, nullptr, "zh_CN.UTF-8", "en"},
        {nullptr, nullptr, "ko_KR.UTF-8", "en"},
        {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, nullptr, "en"},
    };
    for (const auto& c : cases) {
        locale(c.all, c.messages, c.lang);
        EXPECT_EQ(getSystemLanguage(), c.expected) << (c.lang ? c.lang : "(none)");
    }
}

// The nation and its world region come from the locale's territory.
TEST_F(LocaleEnv, UserGeoIdsFromTheLocaleTerritory) {
    // The territory is the two letters after '_', matched in either case. A locale without a
    // territory, or letters naming none, yields 0 for both classes.
    const struct {
        const char *all, *messages, *lang;
        s32 nation, region;
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", 244, 23581},     // Northern America
        {nullptr, nullptr, "en_GB.UTF-8", 242, 10039882},  // Northern Europe
        {nullptr, nullptr, "de_DE", 94, 10210824},         // Western Europe
        {nullptr, nullptr, "fr_FR.ISO-8859-1", 84, 10210824},
        {nullptr, nullptr, "de_AT@euro", 14, 10210824},
        {nullptr, nullptr, "ja_JP.UTF-8", 122, 47600},     // Eastern Asia
        {nullptr, nullptr, "pt_BR", 32, 31396},            // South America
        {nullptr, nullptr, "en_AU.UTF-8", 12, 10210825},   // Australia and New Zealand
        {nullptr, nullptr, "es_MX", 166, 27082},           // Central America
        {nullptr, nullptr, "sr_RS@latin", 271, 47610},     // Southern Europe
        {nullptr, nullptr, "en_ZA", 209, 10039883},        // Southern Africa
        {"fr_CA.UTF-8", "de_CH", "it_IT", 39, 23581},      // LC_ALL first
        {"", "de_CH.UTF-8", "it_IT", 223, 10210824},       // then LC_MESSAGES
        {nullptr, nullptr, "en_gb", 242, 10039882},        // either case
        {nullptr, nullptr, "de", 0, 0},                    // no territory
        {nullptr, nullptr, "C.UTF-8", 0, 0},
        {nullptr, nullptr, "POSIX", 0, 0},
        {nullptr, nullptr, "en_XZ.UTF-8", 0, 0},           // not a territory code
        {nullptr, nullptr, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        locale(c.all, c.messages, c.lang);
        EXPECT_EQ(getUserGeoId(GeoClassNation), c.nation) << (c.lang ? c.lang : "(none)");
        EXPECT_EQ(getUserGeoId(GeoClassRegion), c.region) << (c.lang ? c.lang : "(none)");
    }
    locale(nullptr, nullptr, "en_US.UTF-8");
    // A geo class other than nation or region gives 0, even when the locale has a territory.
    EXPECT_EQ(getUserGeoId(0), 0);
}

TEST(GeoIds, EveryTerritoryHasANationAndARegionOfItsOwnKind) {
    // A nation identifier is never also a region's, and each nation lies in
    // one of the world regions.
    const s32 regions[] = {42487,    47603, 42484, 10039883, 42483, 10039880, 27082, 31396,
                           23581,    47590, 47600, 47599,    47614, 47611,    47609, 10039882,
                           47610, 10210824, 10210825, 20900, 21206, 26286, 39070};
    int territories = 0;
    // Tries all 26 * 26 = 676 two-letter codes; a nation of 0 marks a code that is not a
    // territory.
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            const GeoIds ids = geoIdsForTerritory(std::string{a, b});
            if (ids.nation == 0)
                continue;
            ++territories;
            EXPECT_EQ(std::count(std::begin(regions), std::end(regions), ids.nation), 0) << a << b;
            // The regions list holds no duplicates, so a count of exactly 1 means the region is
            // one of the listed values.
            EXPECT_EQ(std::count(std::begin(regions), std::end(regions), ids.region), 1) << a << b;
        }
    }
    EXPECT_EQ(territories, 249); // all of ISO 3166-1
}

// "fr" is taken when the sheet supports it, otherwise "en". In both cases the choice is also
// passed to setLanguage.
TEST_F(LocaleEnv, SelectSystemLanguageFallsBackToEnglish) {
    locale(nullptr, nullptr, "fr_FR.UTF-8");
    FakeSheet withFrench{{"en", "fr"}, ""};
    EXPECT_EQ(selectSystemLanguage(withFrench), "fr");
    EXPECT_EQ(withFrench.selected, "fr");
    FakeSheet withoutFrench{{"de", "en"}, ""};
    EXPECT_EQ(selectSystemLanguage(withoutFrench), "en");
    EXPECT_EQ(withoutFrench.selected, "en");
}

TEST_F(LocaleEnv, RegionLanguageCode) {
    // The code depends on both region and language. A language with no entry for its region gets
    // that region's default, such as "us" for de in the United States or "en" for pl in Europe. An
    // unknown region number gives "en".
    const struct {
        s32 region;
        const char *lang, *expected;
    } cases[] = {
        {RegionUnitedStates, "en", "us"}, {RegionUnitedStates, "es", "ue"}, {RegionUnitedStates, "fr", "uf"},
        {RegionUnitedStates, "de", "us"}, {RegionEurope, "de", "de"},       {RegionEurope, "nl", "nl"},
        {RegionEurope, "pl", "en"},       {RegionJapan, "fr", "jp"},        {7, "fr", "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getRegionLanguageCode(c.region, c.lang), c.expected) << c.region << " " << c.lang;

    // The no-argument overload reads the process-wide region and the locale's language. The region
    // is therefore saved here and restored at the end for later tests.
    const s32 oldRegion = getRegion();
    setRegion(RegionUnitedStates);
    locale(nullptr, nullptr, "fr_FR.UTF-8");
    EXPECT_EQ(getRegionLanguageCode(), "uf");
    setRegion(RegionEurope);
    locale(nullptr, nullptr, "pl_PL.UTF-8");
    EXPECT_EQ(getRegionLanguageCode(), "en");
    setRegion(oldRegion);
}

TEST(System, ApplicationNameAndTimeOfDay) {
    // The name is a UTF-16 string with a non-ASCII character, checking that it comes back
    // unchanged.
    setApplicationName(u"Pibwren \u00e9");
    EXPECT_EQ(getApplicationName(), u"Pibwren \u00e9");
    // Only the shape is checked, two digits each for hours, minutes and seconds separated by
    // colons, since the actual time is unknown.
    EXPECT_TRUE(std::regex_match(getTimeOfDayText(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << getTimeOfDayText();
}

// The four readings are taken in order, so on a clock that never goes back each unit lies between
// the truncated first and last microsecond readings. With us1 = 2500999 and us2 = 2501001, ms must
// be 2500 or 2501 and s must be 2.
TEST(Timer, UnitsAgreeAndNeverGoBack) {
    const s64 us1 = Timer::getMicroseconds();
    const s64 ms = Timer::getMilliseconds();
    const s64 s = Timer::getSeconds();
    const s64 us2 = Timer::getMicroseconds();
    EXPECT_LE(us1, us2);
    EXPECT_LE(us1 / 1000, ms);
    EXPECT_LE(ms, us2 / 1000);
    EXPECT_LE(us1 / 1000000, s);
    EXPECT_LE(s, us2 / 1000000);
    // A destroyed timer is made again on the next use, on the same clock.
    Timer::destroyInstance();
    EXPECT_GE(Timer::getInstance().getMicroseconds(), us2);
}

TEST(ComHelper, CountsNestedInitialisations) {
    // Requires that nothing earlier in the process left the use count above zero, since the counts
    // below are absolute.
    ASSERT_EQ(ComHelper::getUseCount(), 0);
    ComHelper::setMultiThreaded(false);
    EXPECT_FALSE(ComHelper::isMultiThreaded());
    // Two initialisations need two releases. After the first uninitCom the count is 1 and COM is
    // still initialised; after the second it is 0.
    ComHelper::initCom();
    ComHelper::initCom();
    ComHelper::uninitCom();
    EXPECT_TRUE(ComHelper::isInitialized());
    ComHelper::uninitCom();
    EXPECT_FALSE(ComHelper::isInitialized());
    // A surplus release is ignored: the next initialisation still takes effect.
    ComHelper::uninitCom();
    EXPECT_EQ(ComHelper::getUseCount(), 0);
    ComHelper::initCom();
    EXPECT_TRUE(ComHelper::isInitialized());
    ComHelper::uninitCom();
    EXPECT_EQ(ComHelper::getUseCount(), 0);
}
