/*
 * Draws images through a callback, saves them as PNG files and creates folders. The writePNG that
 * takes a size runs makeImage and passes the result to the other overload, which encodes in memory
 * and then hands the bytes to writeFileAtomically. Failures detected here are thrown as
 * RenderError.
 */
#include "selftest/images.h"

#include "model/atomic_file.h"
#include "selftest/modes.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

namespace tillow {

QImage makeImage(int width, int height, const DrawCallback& draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Null for a zero or negative size, or when the memory cannot be had.
    if (image.isNull())
        throw RenderError(
            QStringLiteral("Could not make a %1 x %2 image").arg(width).arg(height).toStdString());
    // A new QImage holds arbitrary memory, which would show wherever the callback draws nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    draw(painter);
    painter.end();
    return image;
}

void writePNG(const QString& path, const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Encoding comes first, so a failure here leaves the path untouched.
    if (!writer.write(image))
        throw RenderError(QStringLiteral("Could not encode %1: %2")
                              .arg(path, writer.errorString())
                              .toStdString());
    if (const std::optional<QString> reason = writeFileAtomically(path, bytes))
        throw RenderError(
            QStringLiteral("Could not write %1: %2").arg(path, *reason).toStdString());
}

void writePNG(const QString& path, int width, int height, const DrawCallback& draw) {
    writePNG(path, makeImage(width, height, draw));
}

void makeFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists())
        throw RenderError(
            QStringLiteral("Could not create the folder %1: a file of that name is in the way")
                .arg(path)
                .toStdString());
    // mkpath also succeeds if the folder has appeared since the check above.
    if (!QDir().mkpath(path))
        throw RenderError(
            QStringLiteral("Could not create the folder %1: permission denied or no such place")
                .arg(path)
                .toStdString());
}

} // namespace tillow
