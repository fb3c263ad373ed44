#pragma once

#include <QImage>
#include <QString>

struct GifFileType;

namespace tillow {

// An animated GIF written frame by frame: NETSCAPE2.0 loop block, a graphics control block with
// the delay per frame and a local 256-colour map per frame. Throws RenderError.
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
    [[noreturn]] void fail(const char* step, int code) const;

    QString path_;
    GifFileType* gif_ = nullptr;
    int width_;
    int height_;
    int loopCount_;
    int frames_ = 0;
};

} // namespace tillow
