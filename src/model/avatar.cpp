/*
 * Layers a character's look: the trait map starts from the catalogue defaults, a preset then
 * overrides some of them, and lookups fall back to fixed text.
 */
#include "model/avatar.h"

#include "model/catalogue.h"

namespace tillow {

QMap<QString, QString> Avatar::defaultTraits() {
    QMap<QString, QString> map;
    for (const TraitSpec& spec : traitSpecs())
        map.insert(spec.key, spec.initial);
    return map;
}

Avatar Avatar::preset(const QString& id, qint64 style) {
    Avatar avatar;
    avatar.character = id;
    avatar.style = style;
    // The new avatar already holds the defaults, so insert() replaces just the keys in the row;
    // "fox" has no row and keeps them.
    const auto& presets = presetTraits();
    if (auto row = presets.constFind(id); row != presets.constEnd())
        for (auto it = row->constBegin(); it != row->constEnd(); ++it)
            avatar.traits.insert(it.key(), it.value());
    return avatar;
}

QString Avatar::name() const {
    for (const Character& c : characters())
        if (c.id == character)
            return c.name;
    return QStringLiteral("Little fox");
}

QString Avatar::operator[](const QString& key) const {
    return traits.value(key, QStringLiteral("None"));
}

} // namespace tillow
