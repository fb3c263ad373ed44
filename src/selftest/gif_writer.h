#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

struct GifFileType;

namespace tillow {

// An animated GIF written frame by frame: NETSCAPE2.0 loop block, a graphics control block with
// the delay per frame and a local colour map per frame, chosen for that frame (reduceColours).
// The frames are gathered in memory and the file is written whole when finish() succeeds
// (writeFileAtomically); a writer that fails or is dropped before then writes nothing, and a
// failed finish() leaves an older file of that name as it was. Throws RenderError.
class GifWriter {
public:
    GifWriter(const QString& path, int width, int height, int loopCount = 0);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // The frame is flattened onto opaque pixels; it must have the writer's size.
    void addFrame(const QImage& frame, int delayCentiseconds);
    void finish();

private:
    [[noreturn]] void fail(const char* step, int code);
    void close();

    QString path_;
    QByteArray bytes_;
    GifFileType* gif_ = nullptr;
    int width_;
    int height_;
    int loopCount_;
    int frames_ = 0;
};

} // namespace tillow
