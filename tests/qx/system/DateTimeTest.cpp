/*
 * Checks DateTime against fixed second counts since 2000-01-01 00:00:00, and against the C
 * library's UTC calendar. The helper make fills a default-constructed DateTime through its
 * setters. utcSeconds gives the epoch offset that turns DateTime's scale into time_t values for
 * gmtime_r. Conversions are checked in both directions, including the cases that clamp or answer
 * -1, followed by comparisons and the current local time.
 */
#include "qx/system/DateTime.h"

#include <ctime>

#include <gtest/gtest.h>

using qx::system::DateTime;

namespace {

// Unset time fields default to midnight, so make(2012, 1, 1) is 2012-01-01 00:00:00.
DateTime make(s32 year, s32 month, s32 day, s32 hour = 0, s32 minute = 0, s32 second = 0) {
    DateTime d;
    d.setYear(year);
    d.setMonth(month);
    d.setDay(day);
    d.setHour(hour);
    d.setMinute(minute);
    d.setSecond(second);
    return d;
}

// Seconds of a UTC calendar date since the epoch, from the C library.
s64 utcSeconds(s32 year, s32 month, s32 day) {
    // Zero-initialised, so hour, minute, second and the remaining fields are 0. timegm reads the
    // fields as UTC, so the result does not depend on the machine's time zone.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return static_cast<s64>(timegm(&tm));
}

} // namespace

// Worked values: 2000-02-29 is 31 + 28 = 59 whole days in, and 59 * 86400 = 5097600. 2001-01-01
// follows the 366-day year 2000, giving 366 * 86400 = 31622400. The last second is 36525 * 86400 -
// 1 = 3155759999. Dates from 2100 on, and impossible months or days, give -1 like the dates before
// 2000.
TEST(DateTime, SecondsSince2000) {
    const struct {
        s32 y, mo, d, h, mi, s;
        s64 seconds;
    } cases[] = {
        {2000, 1, 1, 0, 0, 0, 0},
        {2000, 1, 1, 0, 0, 1, 1},
        {2000, 2, 29, 0, 0, 0, 5097600},
        {2000, 3, 1, 0, 0, 0, 5184000},
        {2001, 1, 1, 0, 0, 0, 31622400},
        {2012, 5, 20, 10, 0, 0, 390823200},
        {2099, 12, 31, 23, 59, 59, 3155759999},
        {2100, 1, 1, 0, 0, 0, -1},
        {1999, 12, 31, 23, 59, 59, -1}, // before 2000: not on the scale
        {1970, 1, 1, 0, 0, 0, -1},
        {1900, 6, 1, 0, 0, 0, -1},
        {2010, 13, 1, 0, 0, 0, -1},
        {2010, 0, 1, 0, 0, 0, -1},
        {2010, 5, 0, 0, 0, 0, -1},
        {2010, 5, 32, 0, 0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.y, c.mo, c.d, c.h, c.mi, c.s).toSecondsSince2000(), c.seconds)
            << c.y << "-" << c.mo << "-" << c.d;
}

// This direction clamps instead of failing. 390823200 + 3723 adds 1 h 2 min 3 s to 2012-05-20
// 10:00:00.
TEST(DateTime, FromSecondsSince2000) {
    const struct {
        s64 seconds;
        s32 y, mo, d, h, mi, s;
    } cases[] = {
        {0, 2000, 1, 1, 0, 0, 0},
        {5097600, 2000, 2, 29, 0, 0, 0},
        {5184000, 2000, 3, 1, 0, 0, 0},
        {31622399, 2000, 12, 31, 23, 59, 59},
        {390823200 + 3723, 2012, 5, 20, 11, 2, 3},
        {3155759999, 2099, 12, 31, 23, 59, 59},
        {-5, 2000, 1, 1, 0, 0, 0},                // clamped to the first second
        {9000000000, 2099, 12, 31, 23, 59, 59},   // clamped to the last one
    };
    for (const auto& c : cases) {
        DateTime d;
        d.setFromSecondsSince2000(c.seconds);
        EXPECT_EQ(d, make(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.seconds;
    }
}

TEST(DateTime, EveryDayOfTheCenturyMatchesTheCalendar) {
    // Each day from 2000-01-01 to 2099-12-31 against the C library's calendar,
    // both directions, plus the weekday rule.
    const s64 epoch2000 = utcSeconds(2000, 1, 1);
    // 36525 days span 2000 through 2099: 100 * 365 plus 25 leap days, with 2000 counting as one.
    for (s64 day = 0; day < 36525; ++day) {
        // 45296 = 12 * 3600 + 34 * 60 + 56, a midday time so each sample sits well inside its day.
        const s64 seconds = day * 86400 + 45296; // 12:34:56
        const std::time_t t = static_cast<std::time_t>(epoch2000 + seconds);
        std::tm tm{};
        gmtime_r(&t, &tm);

        DateTime d;
        d.setFromSecondsSince2000(seconds);
        ASSERT_EQ(d.getYear(), tm.tm_year + 1900) << day;
        ASSERT_EQ(d.getMonth(), tm.tm_mon + 1) << day;
        ASSERT_EQ(d.getDay(), tm.tm_mday) << day;
        ASSERT_EQ(d.getHour(), 12);
        ASSERT_EQ(d.getMinute(), 34);
        ASSERT_EQ(d.getSecond(), 56);
        ASSERT_EQ(d.toSecondsSince2000(), seconds) << day;
        // getDayOfWeek follows the tm_wday numbering, with 0 for Sunday.
        ASSERT_EQ(d.getDayOfWeek(), tm.tm_wday) << day;
    }
}

TEST(DateTime, DayOfWeek) {
    // The weekday is answered for 1900 and 1999 as well, even though toSecondsSince2000 answers -1
    // for those dates.
    EXPECT_EQ(make(2012, 1, 1).getDayOfWeek(), 0);  // Sunday
    EXPECT_EQ(make(2012, 3, 1).getDayOfWeek(), 4);  // Thursday
    EXPECT_EQ(make(1900, 1, 1).getDayOfWeek(), 1);  // Monday
    EXPECT_EQ(make(1999, 12, 31).getDayOfWeek(), 5); // Friday
}

TEST(DateTime, ComparesCalendarFieldsInOrder) {
    const DateTime a = make(2012, 5, 20, 10, 0, 0);
    const DateTime b = make(2012, 5, 19, 12, 0, 0);
    EXPECT_TRUE(a > b);
    EXPECT_TRUE(a >= b);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(b <= a);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(make(2012, 5, 20, 10, 0, 1) > a);
    EXPECT_TRUE(make(2013, 1, 1) > make(2012, 12, 31, 23, 59, 59));

    // Only the calendar fields count, not the stored day of week.
    DateTime c = a;
    // c is rebuilt from a's second count rather than copied, so equality must hold whatever else
    // setFromSecondsSince2000 stores.
    c.setFromSecondsSince2000(a.toSecondsSince2000());
    EXPECT_TRUE(c == a);
    EXPECT_TRUE(c <= a);
    EXPECT_TRUE(c >= a);
}

TEST(DateTime, CurrentDateTimeIsLocalTime) {
    const std::time_t before = std::time(nullptr);
    const DateTime now = DateTime::getCurrentDateTime();
    const std::time_t after = std::time(nullptr);
    std::tm lo{}, hi{};
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    EXPECT_GE(now.getYear(), lo.tm_year + 1900);
    EXPECT_LE(now.getYear(), hi.tm_year + 1900);
    EXPECT_GE(now.getMonth(), 1);
    EXPECT_LE(now.getMonth(), 12);
    // A second may pass between the two time calls. The day, hour, minute and second are compared
    // only when both readings fell in the same second. The year bounds allow for a new year
    // starting in between.
    if (before == after) {
        EXPECT_EQ(now.getDay(), lo.tm_mday);
        EXPECT_EQ(now.getHour(), lo.tm_hour);
        EXPECT_EQ(now.getMinute(), lo.tm_min);
        EXPECT_EQ(now.getSecond(), lo.tm_sec);
    }
}
