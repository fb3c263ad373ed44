/*
 * Turns hex text into colours, mixes two colours, and builds closed ellipse and rounded-rectangle
 * paths for filling. Both rgb overloads go through hexValue, so malformed text gives black at the
 * requested alpha rather than an error.
 */
#include "render/primitives.h"

namespace tillow {

namespace {

// Standard radix-16 reading of an unsigned 32-bit number: an optional "+", then hex digits only.
quint32 hexValue(QStringView text) {
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return 0;
    quint64 value = 0;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return 0;
        // Checking the range after every digit keeps value far from 64-bit overflow however long
        // the text is.
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return quint32(value);
}

} // namespace

QColor rgb(const QString& hex, double alpha) {
    const quint32 v = hexValue(hex);
    // Bits above the low 24 are ignored and short text is not expanded: "3D2E33" gives (61, 46,
    // 51), while "FFF" gives (0, 15, 255).
    QColor colour(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor rgb(const char* hex, double alpha) {
    return rgb(QString::fromLatin1(hex), alpha);
}

QColor mix(const QColor& a, const QColor& b, double t) {
    if (!a.isValid() || !b.isValid())
        return a;
    // Both colours may be in another colour model, so they are converted before their channels,
    // alpha included, are mixed; t = 0.25 takes three quarters of a.
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    auto blend = [t](float u, float v) { return float((1 - t) * u + t * v); };
    return QColor::fromRgbF(blend(x.redF(), y.redF()), blend(x.greenF(), y.greenF()),
                            blend(x.blueF(), y.blueF()), blend(x.alphaF(), y.alphaF()));
}

QPainterPath oval(double x, double y, double width, double height) {
    QPainterPath p;
    // Winding fill keeps overlaps solid when same-direction shapes are added to this path; the
    // default odd-even rule would cut holes there.
    p.setFillRule(Qt::WindingFill);
    p.addEllipse(x, y, width, height);
    return p;
}

QPainterPath rounded(double x, double y, double width, double height, double radius) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addRoundedRect(x, y, width, height, radius, radius);
    return p;
}

} // namespace tillow
