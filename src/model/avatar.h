#pragma once

#include <QMap>
#include <QString>

namespace tillow {

// The look of one character. Nothing here checks values against the catalogues: readers cope.
struct Avatar {
    QString character = QStringLiteral("fox");
    qint64 style = 0;
    QMap<QString, QString> traits = defaultTraits();

    static QMap<QString, QString> defaultTraits();
    static Avatar preset(const QString& id, qint64 style = 0);

    bool isHuman() const { return character.startsWith(QLatin1String("human-")); }
    // The catalogue name; "Little fox" for an id the catalogue lacks.
    QString name() const;
    // The stored value, or "None" when the trait is missing.
    QString operator[](const QString& key) const;

    bool operator==(const Avatar&) const = default;
};

} // namespace tillow
