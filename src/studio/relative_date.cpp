/*
 * Turns the signed distance between two instants into an English phrase. The sign picks the
 * wording and the size picks the unit: fixed lengths up to days, then a count of calendar months,
 * with weeks filling the gap below one month. Counts are cut to whole units, never rounded up.
 */
#include "studio/relative_date.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tillow {

namespace {

constexpr double kMinute = 60;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;
constexpr double kWeek = 7 * kDay;
// The Gregorian calendar's average month, about 30.44 days.
constexpr double kMeanMonth = 365.2425 * kDay / 12;
// Beyond this QDateTime's millisecond count overflows; such dates only come from damaged files.
constexpr double kCalendarLimit = 1e13;
// Keeps the estimated count within qint64, as converting a larger double is undefined.
constexpr double kMonthLimit = 1e15;

// Whole calendar months from `earlier` to `later` (earlier <= later).
qint64 wholeMonths(Date earlier, Date later) {
    if (std::abs(earlier.since1970()) > kCalendarLimit ||
        std::abs(later.since1970()) > kCalendarLimit)
        return qint64(std::min(later.secondsSince(earlier) / kMeanMonth, kMonthLimit));
    const auto utc = [](Date d) {
        // Floor rather than truncation, so instants before 1970 round the same way as later ones:
        // -0.5 ms becomes -1, not 0.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(d.since1970() * 1000)),
                                              QTimeZone::utc());
    };
    const QDateTime from = utc(earlier), to = utc(later);
    // QDate has no year 0: 1 BC is -1.
    const auto year = [](const QDate& d) { return qint64(d.year() < 0 ? d.year() + 1 : d.year()); };
    // From 31 January to 1 March this gives 2, which the check below takes back to 1 because day 1
    // comes before day 31.
    qint64 months =
        (year(to.date()) - year(from.date())) * 12 + (to.date().month() - from.date().month());
    // The last month counts once its day and time of day are reached again.
    if (std::pair(to.date().day(), to.time()) < std::pair(from.date().day(), from.time()))
        --months;
    return months;
}

QString phrase(qint64 count, const char* unit, bool past) {
    const QString amount =
        QString::number(count) + ' ' + QString::fromLatin1(unit) + (count == 1 ? "" : "s");
    return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

} // namespace

QString relativeDateText(Date date, Date now) {
    const double delta = now.secondsSince(date);
    // Stops NaN and infinity before the conversions to qint64.
    if (!std::isfinite(delta))
        return {};
    const bool past = delta >= 0;
    const double span = std::abs(delta);
    if (span < 1)
        return QStringLiteral("now");
    if (span < kMinute)
        return phrase(qint64(span), "second", past);
    if (span < kHour)
        return phrase(qint64(span / kMinute), "minute", past);
    if (span < kDay)
        return phrase(qint64(span / kHour), "hour", past);
    if (span < kWeek)
        return phrase(qint64(span / kDay), "day", past);
    // wholeMonths() needs the earlier instant first, so a future date swaps the two.
    const qint64 months = past ? wholeMonths(date, now) : wholeMonths(now, date);
    // From 1 to 31 January is 30 days but no whole month, so it reads as 4 weeks.
    if (months < 1)
        return phrase(qint64(span / kWeek), "week", past);
    if (months < 12)
        return phrase(months, "month", past);
    return phrase(months / 12, "year", past);
}

} // namespace tillow
