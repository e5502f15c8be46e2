#pragma once
// A local calendar date and time that converts to and from seconds since
// 2000-01-01 00:00:00.
#include <ctime>

#include "qx/code/Types.h"

namespace qx::system {

class DateTime {
public:
    // All fields 0.
    DateTime();

    // The current local date and time.
    static DateTime getCurrentDateTime();
    // Fixes what getCurrentDateTime answers, for checks of dated behaviour
    // (such as the winter season); null gives the clock back.
    static void fixCurrentDateTime(const DateTime* fixed);

    s32 getYear() const { return tm_.tm_year + 1900; }
    s32 getMonth() const { return tm_.tm_mon + 1; } // 1 to 12
    s32 getDay() const { return tm_.tm_mday; }
    s32 getHour() const { return tm_.tm_hour; }
    s32 getMinute() const { return tm_.tm_min; }
    s32 getSecond() const { return tm_.tm_sec; }

    void setYear(s32 year) { tm_.tm_year = year - 1900; }
    void setMonth(s32 month) { tm_.tm_mon = month - 1; }
    void setDay(s32 day) { tm_.tm_mday = day; }
    void setHour(s32 hour) { tm_.tm_hour = hour; }
    void setMinute(s32 minute) { tm_.tm_min = minute; }
    void setSecond(s32 second) { tm_.tm_sec = second; }

    // 0 Sunday to 6 Saturday, computed from the date.
    s32 getDayOfWeek() const;

    // Seconds since 2000-01-01; -1 for dates outside 2000 to 2099 or with a
    // month or day out of range.
    s64 toSecondsSince2000() const;
    // Sets the date and time; the value is clamped to 2000 to 2099. The day of
    // week, day of year and daylight fields are left as they are.
    void setFromSecondsSince2000(s64 seconds);

    // The whole calendar record (C library layout).
    const std::tm& getRecord() const { return tm_; }

    // Order by year, month, day, hour, minute and second.
    friend bool operator==(const DateTime& a, const DateTime& b) { return a.compare(b) == 0; }
    friend bool operator!=(const DateTime& a, const DateTime& b) { return a.compare(b) != 0; }
    friend bool operator<(const DateTime& a, const DateTime& b) { return a.compare(b) < 0; }
    friend bool operator<=(const DateTime& a, const DateTime& b) { return a.compare(b) <= 0; }
    friend bool operator>(const DateTime& a, const DateTime& b) { return a.compare(b) > 0; }
    friend bool operator>=(const DateTime& a, const DateTime& b) { return a.compare(b) >= 0; }

private:
    s32 compare(const DateTime& other) const;

    std::tm tm_;
};

} // namespace qx::system
