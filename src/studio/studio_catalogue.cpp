/*
 * Copies the model's tables into lists of string-keyed maps, a shape QML can read, and answers
 * small questions about gestures and avatars. Values coming from QML pass through gestureOf() or
 * avatarOf() first, so the model's functions only see its own types. The object keeps no data:
 * each list of maps is built anew when it is read.
 */
#include "studio/studio_catalogue.h"

#include "model/avatar.h"
#include "model/catalogue.h"
#include "model/gesture.h"
#include "model/text.h"
#include "studio/avatar_text.h"

namespace tillow {

Catalogue::Catalogue(QObject* parent)
    : QObject(parent) {}

QVariantList Catalogue::characters() const {
    QVariantList list;
    for (const Character& c : tillow::characters())
        list.append(QVariantMap{
            {"id", c.id}, {"name", c.name}, {"category", c.category}, {"note", c.note}});
    return list;
}

QStringList Catalogue::artStyles() const {
    // Without tillow:: the name would find this member, which would then call itself without end.
    return tillow::artStyles();
}

QVariantList Catalogue::traitSpecs() const {
    QVariantList list;
    for (const TraitSpec& t : tillow::traitSpecs())
        list.append(QVariantMap{
            {"key", t.key}, {"label", t.label}, {"values", t.values}, {"initial", t.initial}});
    return list;
}

QVariantList Catalogue::sendableGestures() const {
    QVariantList list;
    for (Gesture g : allGestures()) {
        // Idle is skipped; the others keep the order of allGestures().
        if (g == Gesture::idle)
            continue;
        // "value" is the raw text that gestureTitle(), gestureMessage() and gestureSymbol() take
        // back.
        list.append(QVariantMap{{"value", rawValue(g)},
                                {"title", title(g)},
                                {"message", message(g)},
                                {"symbol", symbol(g)}});
    }
    return list;
}

QString Catalogue::gestureTitle(const QString& gesture) const {
    return title(gestureOf(gesture));
}
QString Catalogue::gestureMessage(const QString& gesture) const {
    return message(gestureOf(gesture));
}
QString Catalogue::gestureSymbol(const QString& gesture) const {
    return symbol(gestureOf(gesture));
}

QString Catalogue::avatarName(const QVariant& avatar) const {
    return avatarOf(avatar).name();
}
bool Catalogue::avatarIsHuman(const QVariant& avatar) const {
    return avatarOf(avatar).isHuman();
}
QString Catalogue::avatarTrait(const QVariant& avatar, const QString& key) const {
    return avatarOf(avatar)[key];
}
QString Catalogue::styleName(int style) const {
    return drawnStyleName(style);
}

int Catalogue::graphemeCount(const QString& text) const {
    return int(tillow::graphemeCount(text));
}
QString Catalogue::upper(const QString& text) const {
    // QString's conversion ignores the user's locale, so "i" becomes "I" under Turkish settings
    // too. The result can be longer than the input, so positions in one need not fit the other.
    return text.toUpper();
}

} // namespace tillow
