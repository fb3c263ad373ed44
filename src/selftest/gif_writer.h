#pragma once

#include <QImage>
#include <QSaveFile>
#include <QString>

struct GifFileType;

namespace tillow {

// An animated GIF written frame by frame: NETSCAPE2.0 loop block, a graphics control block with
// the delay per frame and a local colour map per frame, chosen for that frame (reduceColours).
// The file appears whole when finish() succeeds, with the permissions any new file gets; a
// writer that fails or is dropped before then leaves nothing behind. Throws RenderError.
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
    QSaveFile file_;
    GifFileType* gif_ = nullptr;
    int width_;
    int height_;
    int loopCount_;
    int frames_ = 0;
};

} // namespace tillow
