#include "studio/symbols.h"

#include <QHash>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>

#include <algorithm>
#include <vector>

namespace tillow {

namespace {

// One icon file drawn into part of the square; `cut` punches it out of what is drawn before.
struct Layer {
    const char* file;
    double scale = 1.0;
    bool cut = false;
};

using Recipe = std::vector<Layer>;

const QHash<QString, Recipe>& recipes() {
    // Phosphor's "-fill" files stand for the filled symbols, "-bold" for a semibold one.
    static const QHash<QString, Recipe> table{
        // sidebar
        {"square.grid.2x2", {{"squares-four"}}},
        {"person.2", {{"users"}}},
        {"bubble.left.and.bubble.right", {{"chats"}}},
        {"slider.horizontal.3", {{"sliders-horizontal"}}},
        {"heart.circle.fill", {{"circle-fill"}, {"heart-fill", 0.56, true}}},
        {"sparkles", {{"sparkle"}}},
        {"person.crop.circle", {{"user-circle"}}},
        {"chevron.up.chevron.down", {{"caret-up-down"}}},
        // controls and banner
        {"chevron.down", {{"caret-down-bold"}}},
        {"checkmark", {{"check"}}},
        {"xmark", {{"x"}}},
        // pages
        {"checkmark.circle.fill", {{"check-circle-fill"}}},
        {"heart", {{"heart"}}},
        {"arrow.counterclockwise", {{"arrow-counter-clockwise"}}},
        {"play.circle", {{"play-circle"}}},
        // gestures
        {"hand.wave", {{"hand-waving"}}},
        {"figure.arms.open", {{"person-arms-spread"}}},
        {"heart.circle", {{"circle"}, {"heart", 0.56}}},
        {"questionmark", {{"question"}}},
        {"cup.and.saucer", {{"coffee"}}},
        {"hand.raised", {{"hand-palm"}}},
        {"party.popper", {{"confetti"}}},
        {"hand.point.up.left", {{"hand-pointing"}}},
        {"cloud", {{"cloud"}}},
        {"moon.stars", {{"moon-stars"}}},
    };
    return table;
}

QSvgRenderer& rendererOf(const char* file) {
    // Main thread only (the provider's Image requests are synchronous there); parsed once.
    static QHash<QString, QSvgRenderer*> cache;
    const QString path =
        QStringLiteral(":/qt/qml/Tillowmere/Studio/symbols/%1.svg").arg(QString::fromLatin1(file));
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, new QSvgRenderer(path));
    return **it;
}

} // namespace

bool Symbols::has(const QString& name) {
    return recipes().contains(name);
}

QImage Symbols::render(const QString& name, const QColor& color, QSize size) {
    const auto recipe = recipes().constFind(name);
    if (recipe == recipes().constEnd() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, size.width(), size.height());
    for (const Layer& layer : *recipe) {
        const QSizeF part = whole.size() * layer.scale;
        const QRectF target(whole.center() - QPointF(part.width() / 2, part.height() / 2), part);
        p.setCompositionMode(layer.cut ? QPainter::CompositionMode_DestinationOut
                                       : QPainter::CompositionMode_SourceOver);
        rendererOf(layer.file).render(&p, target);
    }
    // The icons are drawn in black; the colour replaces it, keeping their coverage.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(whole, color);
    return image;
}

SymbolProvider::SymbolProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SymbolProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    const QString name = id.left(slash);
    const QColor color = QColor::fromString(QLatin1Char('#') + id.mid(slash + 1));
    // Without a requested size, the symbol at its nominal 16 pixels.
    const int side = std::max(requestedSize.width(), requestedSize.height());
    const QSize square = side > 0 ? QSize(side, side) : QSize(16, 16);
    QImage image = slash > 0 && color.isValid() ? Symbols::render(name, color, square) : QImage();
    if (size)
        *size = image.size();
    return image;
}

SymbolSource* SymbolSource::create(QQmlEngine* engine, QJSEngine* script) {
    Q_UNUSED(script);
    if (!engine->imageProvider(QStringLiteral("symbol")))
        engine->addImageProvider(QStringLiteral("symbol"), new SymbolProvider);
    return new SymbolSource(nullptr);
}

SymbolSource::SymbolSource(QObject* parent)
    : QObject(parent) {}

QString SymbolSource::url(const QString& name, const QColor& color) const {
    if (name.isEmpty())
        return {};
    // HexArgb keeps the opacity; the '#' would start a fragment.
    return QStringLiteral("image://symbol/") + name + QLatin1Char('/') +
           color.name(QColor::HexArgb).mid(1);
}

} // namespace tillow
