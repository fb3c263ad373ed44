#pragma once

#include <QString>
#include <QUuid>

#include <compare>
#include <optional>

namespace tillow {

// The 36-character hyphenated form, upper case, as every file and relay body carries it.
QString uuidText(const QUuid& id);
// Either letter case; anything but the plain 8-4-4-4-12 form (braces, URNs, blanks) fails.
std::optional<QUuid> parseUuid(const QString& text);
QUuid newUuid();

// Seconds between 1970-01-01 and 2001-01-01 UTC.
inline constexpr double kReferenceSince1970 = 978307200.0;

// An instant as seconds (with fraction) since 2001-01-01 00:00:00 UTC.
struct Date {
    double sinceReference = 0;

    static Date now();
    // 0001-01-01 00:00:00 UTC.
    static Date distantPast() { return Date{-63114076800.0}; }
    static Date fromSince1970(double seconds) { return Date{seconds - kReferenceSince1970}; }

    double since1970() const { return sinceReference + kReferenceSince1970; }
    Date adding(double seconds) const { return Date{sinceReference + seconds}; }
    double secondsSince(const Date& earlier) const {
        return sinceReference - earlier.sinceReference;
    }

    auto operator<=>(const Date&) const = default;
};

} // namespace tillow
