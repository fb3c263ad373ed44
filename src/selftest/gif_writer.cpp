/*
 * Encodes equally sized images as an animated GIF, held in a byte array until the end. The
 * constructor opens the encoder and writes the screen header, addFrame puts the loop block before
 * the first frame and then adds the frame's control block, palette and rows, and finish closes the
 * stream and writes the file. A null gif_ marks a writer that has ended, by finishing or by
 * failing.
 */
#include "selftest/gif_writer.h"

#include "model/atomic_file.h"
#include "selftest/modes.h"
#include "selftest/palette.h"

#include <gif_lib.h>

#include <QPainter>

#include <utility>
#include <vector>

namespace tillow {

namespace {

// The frame over black, as a GIF without transparency shows it.
QImage opaque(const QImage& frame) {
    if (!frame.hasAlphaChannel())
        return frame;
    QImage flat(frame.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter painter(&flat);
    painter.drawImage(0, 0, frame);
    return flat;
}

// giflib hands its output here. UserData is the address of bytes_ given to EGifOpen, so the writer
// must stay where it was built; returning the full length tells giflib that the write succeeded.
int writeBytes(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

} // namespace

GifWriter::GifWriter(const QString& path, int width, int height, int loopCount)
    : path_(path)
    , width_(width)
    , height_(height)
    , loopCount_(loopCount) {
    int error = 0;
    gif_ = EGifOpen(&bytes_, writeBytes, &error);
    // A throw from a constructor skips the destructor, so fail() has to close the encoder itself.
    if (!gif_)
        fail("open", error);
    // Must come before the screen descriptor, which writes the version stamp; the extension blocks
    // need GIF89a.
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR)
        fail("write the header of", gif_->Error);
}

GifWriter::~GifWriter() {
    close(); // unfinished: nothing is written
}

void GifWriter::close() {
    if (!gif_)
        return;
    int error = 0;
    EGifCloseFile(gif_, &error);
    gif_ = nullptr;
}

// `step` completes the sentence "Could not ... path: reason". The code arrives by value, so
// gif_->Error has been read before close() frees the encoder.
void GifWriter::fail(const char* step, int code) {
    const char* reason = GifErrorString(code);
    const QString detail = QString::fromLatin1(reason ? reason : "unknown GIF error");
    close();
    bytes_.clear();
    throw RenderError(QStringLiteral("Could not %1 %2: %3")
                          .arg(QString::fromLatin1(step), path_, detail)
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
        // Two bytes hold counts up to 65535: 300 becomes 44, 1 (44 + 1 * 256). Zero means endless
        // repetition.
        const GifByteType loop[] = {1, GifByteType(loopCount_ & 0xff),
                                    GifByteType(loopCount_ >> 8)};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_) == GIF_ERROR)
            fail("write the loop block of", gif_->Error);
    }

    const IndexedImage reduced = reduceColours(opaque(frame));
    GifColorType palette[256] = {};
    // The byte casts keep the low eight bits, so 0xff3366cc gives 0x33, 0x66, 0xcc. Entries past
    // the reduced palette stay black, and the map keeps its fixed size of 256.
    for (size_t i = 0; i < reduced.palette.size(); ++i)
        palette[i] = {GifByteType(reduced.palette[i] >> 16), GifByteType(reduced.palette[i] >> 8),
                      GifByteType(reduced.palette[i])};
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map)
        fail("reduce the colours of a frame of", D_GIF_ERR_NOT_ENOUGH_MEM);

    GraphicsControlBlock control{};
    // Each frame covers the whole canvas with opaque pixels, so the previous one can stay beneath
    // it.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlSize = EGifGCBToExtension(&control, controlBytes);

    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(controlSize), controlBytes) !=
                  GIF_ERROR &&
              EGifPutImageDesc(gif_, 0, 0, width_, height_, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < height_; ++y)
        ok = EGifPutLine(gif_,
                         const_cast<GifByteType*>(reduced.indices.data()) +
                             size_t(y) * size_t(width_),
                         width_) != GIF_ERROR;
    // Freed before the check so that the throwing path releases it too.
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
    // Cleared before fail(), whose close() would otherwise close the same encoder a second time.
    gif_ = nullptr;
    if (result == GIF_ERROR)
        fail("finish", error);
    const QByteArray bytes = std::exchange(bytes_, QByteArray());
    if (const std::optional<QString> reason = writeFileAtomically(path_, bytes))
        throw RenderError(
            QStringLiteral("Could not write %1: %2").arg(path_, *reason).toStdString());
}

} // namespace tillow
