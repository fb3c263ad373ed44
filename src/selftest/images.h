#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>

namespace tillow {

using DrawCallback = std::function<void(QPainter&)>;

// A transparent premultiplied ARGB bitmap, y down, drawn by the callback.
QImage makeImage(int width, int height, const DrawCallback& draw);
// makeImage, encoded as PNG and written whole to the path; throws RenderError.
void writePNG(const QString& path, int width, int height, const DrawCallback& draw);
void writePNG(const QString& path, const QImage& image);
// Creates the folder with any missing parents; throws RenderError.
void makeFolder(const QString& path);

} // namespace tillow
