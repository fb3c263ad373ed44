#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tillow {

// The symbol names the studio shows, drawn from the bundled Phosphor icons. One name may be made
// of two icons (a circle with a heart in it).
class Symbols {
public:
    Symbols() = delete;

    static bool has(const QString& name);
    // `name` in `color`, filling a square of `size` device pixels; a null image for an unknown
    // name or an empty size.
    static QImage render(const QString& name, const QColor& color, QSize size);
};

// "image://symbol/<name>/<colour hex without '#'>", sized by the requesting item's sourceSize
// (which Qt Quick multiplies by the device pixel ratio).
class SymbolProvider : public QQuickImageProvider {
public:
    SymbolProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The symbol URLs for QML. Made once per engine, it installs the provider in that engine first,
// so any engine that shows a Symbol can draw it.
class SymbolSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SymbolSource* create(QQmlEngine* engine, QJSEngine* script);

    // Empty for an empty name.
    Q_INVOKABLE QString url(const QString& name, const QColor& color) const;

private:
    // Not default-constructible, so that QML makes it through create().
    explicit SymbolSource(QObject* parent);
};

} // namespace tillow
