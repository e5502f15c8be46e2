/*
 * Implements DateTime over a C calendar record. It covers reading the clock (or a process-wide
 * fixed value), a weekday formula, and conversion to and from seconds since 2000. The conversion
 * treats every fourth year from 2000 as a leap year, which holds through 2099. The fixed value
 * sits behind a mutex, so any thread may set or read it; the conversions touch only the year to
 * second fields.
 */
#include "qx/system/DateTime.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "qx/system/System.h"

namespace qx::system {

namespace {
// Day of the year on which each month starts, in a common year.
constexpr s32 kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr s64 kLastSecond = 3155759999; // 2099-12-31 23:59:59
constexpr s64 kLastDay = 36524;          // 2099-12-31
constexpr s32 kMaxYears = 99;
} // namespace

DateTime::DateTime() : tm_{} {}

namespace {
std::mutex g_fixedMutex;
std::optional<DateTime> g_fixed;
} // namespace

void DateTime::fixCurrentDateTime(const DateTime* fixed) {
    std::lock_guard<std::mutex> lock(g_fixedMutex);
    if (fixed)
        g_fixed = *fixed;
    else
        g_fixed.reset();
}

DateTime DateTime::getCurrentDateTime() {
    {
        std::lock_guard<std::mutex> lock(g_fixedMutex);
        // Returns a copy, so a later fixCurrentDateTime does not change a value already handed
        // out.
        if (g_fixed)
            return *g_fixed;
    }
    DateTime result;
    std::tm now{};
    if (getLocalTime(getTime(), now))
        result.tm_ = now;
    return result;
}

s32 DateTime::getDayOfWeek() const {
    s32 year = getYear();
    s32 m = getMonth() - 2; // months counted from March
    if (m < 1) {
        m += 12;
        --year;
    }
    const s32 c = year / 100;
    const s32 y = year % 100;
    // A Zeller-style congruence in which 5 * c stands for -2c modulo 7. For 2000-01-01, January
    // counts as month 11 of 1999, so c = 19 and y = 99; 1 + 28 + 99 + 24 + 4 + 95 = 251, and 251 %
    // 7 = 6, a Saturday.
    const s32 r = (tm_.tm_mday + (26 * m - 2) / 10 + y + y / 4 + c / 4 + 5 * c) % 7;
    return r < 0 ? r + 7 : r;
}

s64 DateTime::toSecondsSince2000() const {
    const s64 y = s64(tm_.tm_year) - 100;
    // Years before 2000 have no place on this scale either.
    if (y < 0 || y >= 100 || tm_.tm_mon < 0 || tm_.tm_mon > 11 || tm_.tm_mday < 1 || tm_.tm_mday > 31)
        return -1;
    s64 dayOfYear = kMonthStart[tm_.tm_mon] + tm_.tm_mday - 1;
    if (tm_.tm_mon > 1 && y % 4 == 0)
        ++dayOfYear;
    // (y + 3) / 4 counts the leap years 2000, 2004 and so on that come before year y. For
    // 2001-03-01 this gives 365 + 1 + 59 = 425 days.
    const s64 days = 365 * y + (y + 3) / 4 + dayOfYear;
    return days * 86400 + (s64(tm_.tm_hour) * 60 + tm_.tm_min) * 60 + tm_.tm_sec;
}

void DateTime::setFromSecondsSince2000(s64 seconds) {
    const s64 s = std::clamp<s64>(seconds, 0, kLastSecond);
    s64 days = s / 86400;
    const s64 rest = s % 86400;
    tm_.tm_hour = static_cast<s32>(rest / 3600);
    tm_.tm_min = static_cast<s32>(rest / 60 - s64(tm_.tm_hour) * 60);
    tm_.tm_sec = static_cast<s32>(rest % 60);

    days = std::clamp<s64>(days, 0, kLastDay);
    s32 years = 0;
    while (years < kMaxYears) {
        const s64 length = years % 4 == 0 ? 366 : 365;
        if (days < length)
            break;
        days -= length;
        ++years;
    }
    s32 dayOfYear = static_cast<s32>(std::min<s64>(days, 365));
    tm_.tm_year = 100 + years;

    if (years % 4 == 0) {
        if (dayOfYear < 31) {
            tm_.tm_mon = 0;
            tm_.tm_mday = dayOfYear + 1;
            return;
        }
        if (dayOfYear < 60) {
            tm_.tm_mon = 1;
            tm_.tm_mday = dayOfYear - 31 + 1;
            return;
        }
        // Past February of a leap year one day is taken off so the common-year table applies: day
        // 60 of 2000 becomes 59, which maps to March 1.
        --dayOfYear;
    }
    s32 month = 11;
    while (month > 0 && kMonthStart[month] > dayOfYear)
        --month;
    tm_.tm_mon = month;
    tm_.tm_mday = dayOfYear - kMonthStart[month] + 1;
}

s32 DateTime::compare(const DateTime& o) const {
    const s32 a[6] = {tm_.tm_year, tm_.tm_mon, tm_.tm_mday, tm_.tm_hour, tm_.tm_min, tm_.tm_sec};
    const s32 b[6] = {o.tm_.tm_year, o.tm_.tm_mon, o.tm_.tm_mday, o.tm_.tm_hour, o.tm_.tm_min, o.tm_.tm_sec};
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

} // namespace qx::system
