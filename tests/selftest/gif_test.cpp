#include "selftest/gif_writer.h"
#include "selftest/images.h"
#include "selftest/modes.h"
#include "selftest/palette.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gif_lib.h>

using namespace tillow;

namespace {

QImage solid(QColor colour) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// Per channel, in 0..255: the largest difference of any pixel and the mean over all of them.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference differenceOf(const QImage& original, const IndexedImage& reduced) {
    const QImage rgb = original.convertToFormat(QImage::Format_RGB32);
    Difference d;
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb want = rgb.pixel(x, y);
            const std::uint32_t got =
                reduced.palette.at(reduced.indices.at(size_t(y * rgb.width() + x)));
            for (const auto& [a, b] : {std::pair{qRed(want), int(got >> 16 & 0xff)},
                                       std::pair{qGreen(want), int(got >> 8 & 0xff)},
                                       std::pair{qBlue(want), int(got & 0xff)}}) {
                d.largest = std::max(d.largest, std::abs(a - b));
                sum += std::abs(a - b);
            }
        }
    d.mean = sum / (3.0 * rgb.width() * rgb.height());
    return d;
}

} // namespace

TEST(GifWriter, LoopsForeverWithTheFrameDelay) {
    auto dir = test::makeTempDir();
    const QString path = dir.filePath("motion.gif");
    {
        GifWriter gif(path, 60, 40);
        gif.addFrame(solid(QColor(0xFA, 0xF8, 0xF3)), 8);
        gif.addFrame(solid(QColor(0x56, 0x46, 0x61)), 8);
        gif.addFrame(solid(Qt::red), 8);
        gif.finish();
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 3);
    EXPECT_EQ(gif->SWidth, 60);
    EXPECT_EQ(gif->SHeight, 40);

    bool loopBlock = false;
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
            const ExtensionBlock& sub = first.ExtensionBlocks[i + 1];
            ASSERT_EQ(sub.ByteCount, 3);
            EXPECT_EQ(sub.Bytes[1] | (sub.Bytes[2] << 8), 0); // for ever
            loopBlock = true;
        }
    }
    EXPECT_TRUE(loopBlock);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 8);
    }
    // A frame of few colours keeps them exactly.
    const SavedImage& second = gif->SavedImages[1];
    const GifColorType c = second.ImageDesc.ColorMap->Colors[second.RasterBits[0]];
    EXPECT_EQ(c.Red, 0x56);
    EXPECT_EQ(c.Green, 0x46);
    EXPECT_EQ(c.Blue, 0x61);
    DGifCloseFile(gif, &error);
}

TEST(GifWriter, FailuresNameTheFile) {
    {
        GifWriter gif("/nonexistent-folder/x.gif", 10, 10);
        gif.addFrame(solid(Qt::red).scaled(10, 10), 8);
        try {
            gif.finish();
            ADD_FAILURE() << "no error";
        } catch (const RenderError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Could not write /nonexistent-folder/x.gif: No such file or directory");
        }
    }
    auto dir = test::makeTempDir();
    GifWriter gif(dir.filePath("x.gif"), 10, 10);
    EXPECT_THROW(gif.addFrame(solid(Qt::red), 8), RenderError); // wrong size
}

// Closing a GIF writes its trailer, so a render that failed halfway would leave a valid but short
// animation. The file appears only when it is whole; an older one stays as it was.
TEST(GifWriter, AFailedFrameLeavesNoPartialFile) {
    auto dir = test::makeTempDir();
    const QString path = dir.filePath("motion.gif");
    {
        GifWriter gif(path, 60, 40);
        gif.addFrame(solid(Qt::blue), 8);
        EXPECT_THROW(gif.addFrame(solid(Qt::red).scaled(10, 10), 8), RenderError);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    {
        GifWriter gif(path, 60, 40);
        gif.addFrame(solid(Qt::blue), 8);
        gif.finish();
    }
    const QByteArray whole = readAll(path);
    ASSERT_FALSE(whole.isEmpty());
    {
        GifWriter gif(path, 60, 40);
        gif.addFrame(solid(Qt::green), 8);
        EXPECT_THROW(gif.addFrame(QImage(), 8), RenderError);
    }
    EXPECT_EQ(readAll(path), whole);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"motion.gif"});
}

// The GIF is created like the PNGs beside it: the permissions of a new file under the umask.
TEST(GifWriter, CreatedWithTheModeOfThePngs) {
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        auto dir = test::makeTempDir();
        const mode_t previous = ::umask(mask);
        {
            GifWriter gif(dir.filePath("motion.gif"), 60, 40);
            gif.addFrame(solid(Qt::blue), 8);
            gif.finish();
        }
        writePNG(dir.filePath("frame.png"), solid(Qt::blue));
        ::umask(previous);
        EXPECT_EQ(modeOf(dir.filePath("motion.gif")), 0666 & ~mask);
        EXPECT_EQ(modeOf(dir.filePath("motion.gif")), modeOf(dir.filePath("frame.png")));
    }
}

// Each palette is chosen for its frame at full precision: few colours stay exact, and a small
// saturated patch in a picture of many colours keeps its own colour instead of a neighbour's.
TEST(ReduceColours, KeepsSmallPatchesAndFewColoursExact) {
    QImage exact(16, 16, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i) // 256 colours that no 5-bit grid tells apart
        exact.setPixel(i % 16, i / 16, qRgb(i, 255 - i, (i * 7) % 256));
    QImage scene(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y) // a wide soft gradient of thousands of colours
        for (int x = 0; x < 400; ++x)
            scene.setPixel(x, y, qRgb(180 + x / 8, 160 + y / 6, 140 + (x + y) / 16));
    for (int y = 10; y < 22; ++y) // a small pink heart's worth of pixels
        for (int x = 10; x < 22; ++x)
            scene.setPixel(x, y, qRgb(0xE8, 0x7A, 0xA8));

    const IndexedImage few = reduceColours(exact);
    ASSERT_EQ(few.indices.size(), 256u);
    EXPECT_EQ(differenceOf(exact, few).largest, 0);

    const IndexedImage many = reduceColours(scene);
    ASSERT_LE(many.palette.size(), 256u);
    ASSERT_EQ(many.indices.size(), size_t(400 * 300));
    const Difference d = differenceOf(scene, many);
    EXPECT_LE(d.largest, 6);
    EXPECT_LT(d.mean, 1.0);
    EXPECT_EQ(many.palette[many.indices[15 * 400 + 15]], 0xE87AA8u);
}

// The gallery's own frames, through the GIF and back, stay close to the PNGs.
TEST(GifWriter, AnimationFramesStayCloseToTheirPngs) {
    auto dir = test::makeTempDir();
    const QString path = dir.filePath("motion.gif");
    const std::vector<int> picked{0, 33, 65}; // rest, the heart, the end
    std::vector<QImage> frames;
    {
        GifWriter gif(path, 600, 460);
        for (int index : picked) {
            frames.push_back(motionFrame(index).convertToFormat(QImage::Format_RGB32));
            gif.addFrame(frames.back(), 8);
        }
        gif.finish();
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, int(picked.size()));
    for (size_t i = 0; i < picked.size(); ++i) {
        SCOPED_TRACE(picked[i]);
        const SavedImage& image = gif->SavedImages[i];
        IndexedImage decoded;
        for (int c = 0; c < image.ImageDesc.ColorMap->ColorCount; ++c) {
            const GifColorType& colour = image.ImageDesc.ColorMap->Colors[c];
            decoded.palette.push_back(std::uint32_t(colour.Red) << 16 |
                                      std::uint32_t(colour.Green) << 8 | colour.Blue);
        }
        decoded.indices.assign(image.RasterBits, image.RasterBits + 600 * 460);
        const Difference d = differenceOf(frames[i], decoded);
        EXPECT_LE(d.largest, 32); // a few edge pixels between colours
        EXPECT_LT(d.mean, 0.5);   // in 0..255 a channel
    }
    DGifCloseFile(gif, &error);
}
