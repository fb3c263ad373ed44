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

namespace {

// The recipe's layers, drawn in black into `box` (the icon files' whole square).
void drawRecipe(QPainter& p, const Recipe& recipe, const QRectF& box) {
    for (const Layer& layer : recipe) {
        const QSizeF part = box.size() * layer.scale;
        const QRectF target(box.center() - QPointF(part.width() / 2, part.height() / 2), part);
        p.setCompositionMode(layer.cut ? QPainter::CompositionMode_DestinationOut
                                       : QPainter::CompositionMode_SourceOver);
        rendererOf(layer.file).render(&p, target);
    }
}

// Where the glyph lies in its files' square, as fractions of the square's side. The files keep
// a margin of about a tenth on each side, which a symbol's nominal size does not include.
QRectF glyphBounds(const QString& name, const Recipe& recipe) {
    static QHash<QString, QRectF> cache;
    if (const auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    constexpr int kSide = 512;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawRecipe(p, recipe, QRectF(0, 0, kSide, kSide));
    p.end();
    int left = kSide, top = kSide, right = -1, bottom = -1;
    for (int y = 0; y < kSide; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < kSide; ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const QRectF bounds =
        right < left ? QRectF(0, 0, 1, 1)
                     : QRectF(double(left) / kSide, double(top) / kSide,
                              double(right + 1 - left) / kSide, double(bottom + 1 - top) / kSide);
    cache.insert(name, bounds);
    return bounds;
}

} // namespace

QImage Symbols::render(const QString& name, const QColor& color, QSize size) {
    const auto recipe = recipes().constFind(name);
    if (recipe == recipes().constEnd() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, size.width(), size.height());
    // The glyph's longer side spans the square and its centre sits on the square's centre.
    const QRectF glyph = glyphBounds(recipe.key(), *recipe);
    const double side =
        std::min(whole.width(), whole.height()) / std::max(glyph.width(), glyph.height());
    const QPointF centre = glyph.center() * side;
    drawRecipe(p, *recipe, QRectF(whole.center() - centre, QSizeF(side, side)));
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
