#include "selftest/gif_writer.h"

#include "selftest/modes.h"

#include <QFile>

#include <gif_lib.h>

#include <vector>

namespace tillow {

GifWriter::GifWriter(const QString& path, int width, int height, int loopCount)
    : path_(path)
    , width_(width)
    , height_(height)
    , loopCount_(loopCount) {
    int error = 0;
    gif_ = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif_)
        fail("open", error);
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR)
        fail("write the header of", gif_->Error);
}

GifWriter::~GifWriter() {
    if (gif_) {
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
}

void GifWriter::fail(const char* step, int code) const {
    const char* reason = GifErrorString(code);
    throw RenderError(QStringLiteral("Could not %1 %2: %3")
                          .arg(QString::fromLatin1(step), path_,
                               QString::fromLatin1(reason ? reason : "unknown GIF error"))
                          .toStdString());
}

void GifWriter::addFrame(const QImage& frame, int delayCentiseconds) {
    if (!gif_)
        throw RenderError("GIF already finished: " + path_.toStdString());
    if (frame.width() != width_ || frame.height() != height_)
        throw RenderError("GIF frame of the wrong size for " + path_.toStdString());

    if (frames_ == 0) {
        // Loop block: sub-block 1, loop count little-endian.
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const GifByteType loop[] = {1, GifByteType(loopCount_ & 0xff),
                                    GifByteType(loopCount_ >> 8)};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_) == GIF_ERROR)
            fail("write the loop block of", gif_->Error);
    }

    const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    const size_t count = size_t(width_) * size_t(height_);
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (int y = 0; y < height_; ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < width_; ++x) {
            const size_t i = size_t(y) * size_t(width_) + size_t(x);
            red[i] = line[3 * x];
            green[i] = line[3 * x + 1];
            blue[i] = line[3 * x + 2];
        }
    }
    int colours = 256;
    GifColorType palette[256] = {};
    if (GifQuantizeBuffer(unsigned(width_), unsigned(height_), &colours, red.data(), green.data(),
                          blue.data(), indices.data(), palette) == GIF_ERROR)
        fail("reduce the colours of a frame of", D_GIF_ERR_NOT_ENOUGH_MEM);
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map)
        fail("reduce the colours of a frame of", D_GIF_ERR_NOT_ENOUGH_MEM);

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlSize = EGifGCBToExtension(&control, controlBytes);

    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(controlSize), controlBytes) !=
                  GIF_ERROR &&
              EGifPutImageDesc(gif_, 0, 0, width_, height_, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < height_; ++y)
        ok = EGifPutLine(gif_, indices.data() + size_t(y) * size_t(width_), width_) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok)
        fail("write a frame of", gif_->Error);
    ++frames_;
}

void GifWriter::finish() {
    if (!gif_)
        return;
    int error = 0;
    const int result = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (result == GIF_ERROR)
        fail("finish", error);
}

} // namespace tillow
