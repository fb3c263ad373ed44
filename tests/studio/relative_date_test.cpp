/*
 * Checks the wording of the distance between two instants, from "now" through seconds, minutes,
 * hours, days, weeks, months and years, in both directions. A table of date, reference instant and
 * expected text drives the main test, with instants built either from UTC strings or as offsets in
 * seconds. Short units are plain divisions cut downwards, while months and years follow the
 * calendar. Two further tests cover values that are not usable dates and the formatter object that
 * takes plain seconds.
 */
#include "studio/relative_date.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <limits>

using namespace tillow;

namespace {

// An instant written as UTC date and time, e.g. "2026-01-31T10:00:00".
Date at(const char* utc) {
    // The text carries no offset and is parsed as local time. Setting the zone afterwards keeps
    // the clock reading and makes it UTC, so the result does not depend on the zone of the machine
    // running the test.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODateWithMs);
    t.setTimeZone(QTimeZone::utc());
    return Date::fromSince1970(double(t.toMSecsSinceEpoch()) / 1000);
}

// Each row has its own `now`, because the calendar cases need particular pairs of dates; `name` is
// printed when a row fails.
struct Case {
    const char* name;
    Date date;
    Date now;
    const char* text;
};

} // namespace

// The rows sit on both sides of each limit. For example, 7 days less a second is still "6 days
// ago", and 45 minutes 30 seconds ahead is cut to 45. Months count only when complete: 31 January
// 10:00 to 28 February 23:00 is 28 days, so "4 weeks", and the month is full at the start of 1
// March. Likewise 29 February 2024 is a year ago only on 1 March 2025.
TEST(RelativeDate, PastAndFutureFromSecondsToYears) {
    const Date now = at("2026-12-19T12:00:00");
    const auto ago = [&](double seconds) { return now.adding(-seconds); };
    const auto ahead = [&](double seconds) { return now.adding(seconds); };
    const double minute = 60, hour = 3600, day = 86400;
    const Case cases[] = {
        {"same instant", now, now, "now"},
        {"under a second back", ago(0.9), now, "now"},
        {"under a second ahead", ahead(0.9), now, "now"},
        {"one second", ago(1), now, "1 second ago"},
        {"seconds cut, not rounded", ago(59.9), now, "59 seconds ago"},
        {"five seconds ahead", ahead(5), now, "in 5 seconds"},
        {"one minute", ago(minute), now, "1 minute ago"},
        {"just under two minutes", ago(2 * minute - 1), now, "1 minute ago"},
        {"two minutes", ago(2 * minute), now, "2 minutes ago"},
        {"minutes ahead", ahead(45 * minute + 30), now, "in 45 minutes"},
        {"just under an hour", ago(hour - 1), now, "59 minutes ago"},
        {"one hour", ago(hour), now, "1 hour ago"},
        {"hours ahead", ahead(3 * hour), now, "in 3 hours"},
        {"just under a day", ago(day - 1), now, "23 hours ago"},
        {"one day", ago(day), now, "1 day ago"},
        {"just under a week", ago(7 * day - 1), now, "6 days ago"},
        {"one week", ago(7 * day), now, "1 week ago"},
        {"weeks ahead", ahead(15 * day), now, "in 2 weeks"},
        {"end of January to end of February", at("2026-01-31T10:00:00"), at("2026-02-28T23:00:00"),
         "4 weeks ago"},
        {"end of January to first of March", at("2026-01-31T10:00:00"), at("2026-03-01T00:00:00"),
         "1 month ago"},
        {"a minute short of a month", at("2026-01-15T10:00:00"), at("2026-02-15T09:59:00"),
         "4 weeks ago"},
        {"a calendar month", at("2026-01-15T10:00:00"), at("2026-02-15T10:00:00"), "1 month ago"},
        {"months ahead", at("2026-09-01T08:00:00"), at("2026-03-01T08:00:00"), "in 6 months"},
        {"eleven months", at("2025-12-20T12:00:00"), now, "11 months ago"},
        {"one year", at("2025-12-19T12:00:00"), now, "1 year ago"},
        {"from a leap day, not yet a year", at("2024-02-29T12:00:00"), at("2025-02-28T12:00:00"),
         "11 months ago"},
        {"from a leap day, a year", at("2024-02-29T12:00:00"), at("2025-03-01T12:00:00"),
         "1 year ago"},
        {"years ahead", at("2029-01-01T00:00:00"), now, "in 2 years"},
        {"the library's zero date", Date{0}, now, "25 years ago"},
        {"the distant past", Date::distantPast(), now, "2025 years ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeDateText(c.date, c.now), QString::fromLatin1(c.text)) << c.name;
}

// A NaN or infinite date, or a NaN `now`, gives an empty string. Huge finite values still give a
// text; just its start or end is checked, as the number itself does not matter.
TEST(RelativeDate, DamagedDatesGiveATextOrNothingWithoutFailing) {
    const Date now{788'000'000};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(relativeDateText(Date{nan}, now), QString());
    EXPECT_EQ(relativeDateText(Date{inf}, now), QString());
    EXPECT_EQ(relativeDateText(Date{-inf}, now), QString());
    EXPECT_EQ(relativeDateText(now, Date{nan}), QString());
    EXPECT_TRUE(relativeDateText(Date{1e300}, now).startsWith("in "));
    EXPECT_TRUE(relativeDateText(Date{-1e300}, now).endsWith(" years ago"));
}

TEST(RelativeDate, QmlFacadeTakesTheStoresSeconds) {
    RelativeDate formatter;
    // The date comes first and the reference instant second: 1180 - 1000 = 180 seconds, or 3
    // minutes back, and swapping the two turns it into the future.
    EXPECT_EQ(formatter.text(1000, 1180), "3 minutes ago");
    EXPECT_EQ(formatter.text(1180, 1000), "in 3 minutes");
}
