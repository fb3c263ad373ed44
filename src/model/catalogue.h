#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tillow {

// One customisable trait of a human character; the chosen value text is what an avatar stores.
struct TraitSpec {
    QString key;
    QString label;
    QStringList values;
    QString initial;
};

struct Character {
    QString id;
    QString name;
    QString category; // "People", "Animals" or "Fantasy"
    QString note;
};

const QList<TraitSpec>& traitSpecs();
const QList<Character>& characters();
const QStringList& artStyles();
// Trait values a human preset sets over the defaults; no entry for any other id.
const QMap<QString, QMap<QString, QString>>& presetTraits();

} // namespace tillow
