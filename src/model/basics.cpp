/*
 * Reads and writes ids as fixed-form text and turns the system clock into a Date.
 */
#include "model/basics.h"

#include <chrono>

namespace tillow {

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    // QUuid::fromString reports bad text only as a null id, so the form is checked first, with
    // dashes at 8, 13, 18 and 23.
    for (int i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QUuid newUuid() {
    return QUuid::createUuid();
}

Date Date::now() {
    using namespace std::chrono;
    // Whole microseconds, so 1500000 becomes 1.5 seconds before the shift to 2001.
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromSince1970(double(micros) / 1e6);
}

} // namespace tillow
