#include "selftest/gif_writer.h"
#include "selftest/modes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <gif_lib.h>

using namespace tillow;

namespace {

QImage solid(QColor colour) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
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
    // The colours survive quantisation (giflib keeps five bits a channel).
    const SavedImage& second = gif->SavedImages[1];
    const GifColorType c = second.ImageDesc.ColorMap->Colors[second.RasterBits[0]];
    EXPECT_NEAR(c.Red, 0x56, 8);
    EXPECT_NEAR(c.Green, 0x46, 8);
    EXPECT_NEAR(c.Blue, 0x61, 8);
    DGifCloseFile(gif, &error);
}

TEST(GifWriter, FailuresNameTheFile) {
    EXPECT_THROW(GifWriter("/nonexistent-folder/x.gif", 10, 10), RenderError);
    auto dir = test::makeTempDir();
    GifWriter gif(dir.filePath("x.gif"), 10, 10);
    EXPECT_THROW(gif.addFrame(solid(Qt::red), 8), RenderError); // wrong size
}
