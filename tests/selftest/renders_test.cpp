#include "selftest/modes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>

#include <gif_lib.h>

using namespace tillow;

namespace {

QSize sizeOf(const QString& path) {
    return QImageReader(path).size();
}

bool transparentCorners(const QImage& image) {
    const int w = image.width() - 1, h = image.height() - 1;
    for (QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
        if (qAlpha(image.pixel(p)) != 0)
            return false;
    return true;
}

QString program() {
    return QStringLiteral(TM_PROGRAM);
}

} // namespace

TEST(Renders, GalleryFilesAndAnimatedGif) {
    auto dir = test::makeTempDir();
    const QString folder = dir.filePath("missing/parents/gallery");
    // Twice into the same folder: the second run replaces every file.
    renderGallery(folder);
    renderGallery(folder);

    const QDir out(folder);
    const std::pair<const char*, QSize> files[] = {
        {"app-icon.png", {1024, 1024}},
        {"dock-peeking.png", {1260, 210}},
        {"characters-0.png", {1600, 1500}},
        {"characters-1.png", {1600, 1500}},
        {"characters-2.png", {1600, 1500}},
        {"gesture-poses.png", {1600, 1440}},
        {"motion-frames/frame-000.png", {600, 460}},
        {"motion-frames/frame-065.png", {600, 460}},
    };
    for (const auto& [name, size] : files)
        EXPECT_EQ(sizeOf(out.filePath(name)), size) << name;
    EXPECT_EQ(QDir(out.filePath("motion-frames")).entryList(QDir::Files).size(), 66);
    EXPECT_TRUE(transparentCorners(QImage(out.filePath("app-icon.png"))));
    EXPECT_FALSE(transparentCorners(QImage(out.filePath("dock-peeking.png"))));

    int error = 0;
    GifFileType* gif =
        DGifOpenFileName(QFile::encodeName(out.filePath("native-motion.gif")), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 66);
    EXPECT_EQ(gif->SWidth, 600);
    EXPECT_EQ(gif->SHeight, 460);
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 65, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 8);
    DGifCloseFile(gif, &error);

    QImageReader reader(out.filePath("native-motion.gif"));
    EXPECT_EQ(reader.imageCount(), 66);
    EXPECT_EQ(reader.loopCount(), -1); // Qt's word for "for ever"
}

TEST(Renders, WebAssetsAreTheSeventeenTransparentPictures) {
    auto dir = test::makeTempDir();
    const QString folder = dir.filePath("web");
    renderWebAssets(folder);
    renderWebAssets(folder);

    QStringList expected{"human-0.png",  "human-1.png", "human-2.png",    "human-3.png",
                         "human-4.png",  "human-5.png", "fox.png",        "cat.png",
                         "dragon.png",   "bunny.png",   "panda.png",      "penguin.png",
                         "fox-wave.png", "fox-hug.png", "fox-coffee.png", "fox-goodnight.png",
                         "peeking.png"};
    QStringList written = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    expected.sort();
    written.sort();
    EXPECT_EQ(written, expected);
    for (const QString& name : expected) {
        const QImage image(QDir(folder).filePath(name));
        EXPECT_EQ(image.size(), name == "peeking.png" ? QSize(1260, 126) : QSize(400, 460))
            << name.toStdString();
        EXPECT_TRUE(transparentCorners(image)) << name.toStdString();
    }
    EXPECT_NE(QImage(QDir(folder).filePath("fox.png")),
              QImage(QDir(folder).filePath("fox-wave.png")));
}

TEST(Renders, CommandLineReportsFailures) {
    auto dir = test::makeTempDir();
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        QStringList args;
        const char* prefix;
    };
    for (const Case& c : {Case{{"--render", dir.filePath("file/sub")}, "RENDER ERROR: "},
                          Case{{"--web-assets", dir.filePath("file")}, "ASSET ERROR: "}}) {
        QProcess process;
        process.start(program(), c.args);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.startsWith(c.prefix)) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }

    QProcess render;
    const QString folder = dir.filePath("ok");
    render.start(program(), {"--render", folder, "--render", dir.filePath("second")});
    ASSERT_TRUE(render.waitForFinished(120000));
    EXPECT_EQ(render.exitCode(), 0);
    EXPECT_EQ(render.readAllStandardOutput(), ("Rendered to " + folder + "\n").toUtf8());
    EXPECT_FALSE(QDir(dir.filePath("second")).exists());
}
