#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tillow {

// The model's constant tables and the few text rules QML needs, so that QML never repeats them.
class Catalogue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // {id, name, category, note}, catalogue order.
    Q_PROPERTY(QVariantList characters READ characters CONSTANT)
    Q_PROPERTY(QStringList artStyles READ artStyles CONSTANT)
    // {key, label, values, initial}, catalogue order.
    Q_PROPERTY(QVariantList traitSpecs READ traitSpecs CONSTANT)
    // {value, title, message, symbol} of the eleven gestures that can be sent, in order.
    Q_PROPERTY(QVariantList sendableGestures READ sendableGestures CONSTANT)

public:
    explicit Catalogue(QObject* parent = nullptr);

    QVariantList characters() const;
    QStringList artStyles() const;
    QVariantList traitSpecs() const;
    QVariantList sendableGestures() const;

    // By raw value; an unknown value reads as idle.
    Q_INVOKABLE QString gestureTitle(const QString& gesture) const;
    Q_INVOKABLE QString gestureMessage(const QString& gesture) const;
    Q_INVOKABLE QString gestureSymbol(const QString& gesture) const;

    // Of an avatar as the store hands it out; anything else reads as the default avatar.
    Q_INVOKABLE QString avatarName(const QVariant& avatar) const;
    Q_INVOKABLE bool avatarIsHuman(const QVariant& avatar) const;
    Q_INVOKABLE QString avatarTrait(const QVariant& avatar, const QString& key) const;
    // The name of the art style an avatar of `style` is drawn in.
    Q_INVOKABLE QString styleName(int style) const;

    // User-perceived characters.
    Q_INVOKABLE int graphemeCount(const QString& text) const;
    // Full Unicode upper case ("ß" becomes "SS").
    Q_INVOKABLE QString upper(const QString& text) const;
};

} // namespace tillow
