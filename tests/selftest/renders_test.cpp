/*
 * Checks the files the program writes: by calling the render functions and reading the results
 * back, by running the program with unusable and usable folders, and by repeating the writes on a
 * full disk. The full-disk test is a table in which a row names a file and a way to write it. One
 * loop puts an older file there, fills the disk, runs the row, makes room again and compares. The
 * rows share one disk and run in order, so files of earlier rows are still there for later ones.
 */
#include "selftest/gif_writer.h"
#include "selftest/modes.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <functional>

#include <gif_lib.h>

using namespace tillow;

namespace {

// QImageReader can take the size from the header without decoding the picture. A missing or
// unreadable file gives an invalid size, which matches no expected one.
QSize sizeOf(const QString& path) {
    return QImageReader(path).size();
}

// Needs a loaded picture: the corners of a null image lie outside it, where pixel() has no defined
// result, so callers compare the size as well. A format without alpha reads as opaque, and one
// corner that is not fully clear is enough for false.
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
    // None of these parents exist yet, so the renderer has to create the whole path.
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
    // 66 frames are numbered 000 to 065, so the two frame names checked above are the first and
    // the last.
    EXPECT_EQ(QDir(out.filePath("motion-frames")).entryList(QDir::Files).size(), 66);
    EXPECT_TRUE(transparentCorners(QImage(out.filePath("app-icon.png"))));
    EXPECT_FALSE(transparentCorners(QImage(out.filePath("dock-peeking.png"))));

    int error = 0;
    // giflib shows the structure behind the picture, such as the logical screen and a frame's
    // control block. DGifSlurp() has to load the frames before ImageCount and the saved extensions
    // can be read.
    GifFileType* gif =
        DGifOpenFileName(QFile::encodeName(out.filePath("native-motion.gif")), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 66);
    EXPECT_EQ(gif->SWidth, 600);
    EXPECT_EQ(gif->SHeight, 460);
    GraphicsControlBlock control;
    // Index 65 is the last of the 66 frames. GIF delays count hundredths of a second, so 8 means
    // 80 ms.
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
    // Dirs is included so that a stray folder fails the comparison too, not just a stray file.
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
    // A gesture picture identical to the plain fox would pass the size and corner checks, so the
    // pixels are compared.
    EXPECT_NE(QImage(QDir(folder).filePath("fox.png")),
              QImage(QDir(folder).filePath("fox-wave.png")));
}

TEST(Renders, CommandLineReportsFailures) {
    auto dir = test::makeTempDir();
    // A regular file stands where a folder is needed, so creating one at or below it fails
    // whatever rights the user running the tests has.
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
    // With the option given twice the first value wins, and the second folder must not even be
    // created.
    render.start(program(), {"--render", folder, "--render", dir.filePath("second")});
    ASSERT_TRUE(render.waitForFinished(120000));
    EXPECT_EQ(render.exitCode(), 0);
    EXPECT_EQ(render.readAllStandardOutput(), ("Rendered to " + folder + "\n").toUtf8());
    EXPECT_FALSE(QDir(dir.filePath("second")).exists());
}

// Every other file the program writes, each onto a full disk: nothing is written halfway (an
// older file of that name keeps its bytes and nothing else appears), and the failure is told as
// that part of the program tells it, with the system's reason.
TEST(Renders, OnAFullDiskEveryWriteFailsWhole) {
    test::FullDisk disk;
    const QString reason = disk.reason();
    auto home = test::makeTempDir();
    // One form of result for child processes, code run inside the test and QSettings, so that a
    // single loop can judge every row.
    struct Outcome {
        int exitCode; // or the settings' status; -1: still running
        QString error;
    };
    const auto runMode = [&](const QString& program, const QStringList& args,
                             const QString& awaited) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Pointing these at a temporary folder keeps the child process away from the tester's own
        // settings and data.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(name, home.path());
        process.setProcessEnvironment(env);
        process.start(program, args);
        QString error;
        if (awaited.isEmpty()) {
            EXPECT_TRUE(process.waitForFinished(120000));
            error = QString::fromUtf8(process.readAllStandardError());
            return Outcome{process.exitCode(), error};
        }
        // The application runs on after a failed screenshot: its warning is awaited.
        process.setReadChannel(QProcess::StandardError);
        // Standard error arrives in pieces, so they are joined until the awaited line is complete.
        // The loop also ends when the program exits or stays silent for 60 seconds; the line is
        // then absent and the row fails.
        while (!error.contains(awaited) && process.waitForReadyRead(60000))
            error += QString::fromUtf8(process.readAllStandardError());
        // Read before kill(), after which no program would count as running. One that quit by
        // itself yields its exit code instead of -1.
        const bool running = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished();
        return Outcome{running ? -1 : process.exitCode(), error};
    };
    // Gives a thrown RenderError the shape of a failed process, exit code 1 and one line of text,
    // so it compares like the other rows. Other exceptions are not caught.
    const auto inProcess = [](const std::function<void()>& write) {
        try {
            write();
            return Outcome{0, QString()};
        } catch (const RenderError& error) {
            return Outcome{1, QString::fromUtf8(error.what()) + "\n"};
        }
    };

    struct Row {
        const char* what;
        QString file; // an older file that must keep its bytes
        std::function<Outcome(const QString& file)> write;
        int exitCode;
        QString error; // a line of standard error, or the error thrown
    };
    const QString folder = disk.folder();
    const Row rows[] = {
        {"gallery", "gallery/app-icon.png",
         [&](const QString& file) {
             return runMode(program(), {"--render", QFileInfo(file).path()}, {});
         },
         1, "RENDER ERROR: Could not write " + folder + "/gallery/app-icon.png: " + reason},
        {"web assets", "web/human-0.png",
         [&](const QString& file) {
             return runMode(program(), {"--web-assets", QFileInfo(file).path()}, {});
         },
         1, "ASSET ERROR: Could not write " + folder + "/web/human-0.png: " + reason},
        {"animated GIF", "gallery/native-motion.gif",
         [&](const QString& file) {
             return inProcess([&] {
                 // The writer is used directly because --render reports app-icon.png as its one
                 // failure, as the first row expects, and would not name the GIF.
                 GifWriter gif(file, 60, 40);
                 QImage frame(60, 40, QImage::Format_RGB32);
                 frame.fill(Qt::blue);
                 gif.addFrame(frame, 8);
                 gif.finish();
             });
         },
         1, "Could not write " + folder + "/gallery/native-motion.gif: " + reason},
        // Qt writes the settings itself (the program never does): its write must fail whole too,
        // as QSettings::AccessError.
        {"settings", "config/Tillowmere Native.conf",
         [&](const QString& file) {
             QSettings settings(file, QSettings::NativeFormat);
             settings.setValue("TillowmereNativeStudio", QRect(1, 2, 1190, 860));
             // setValue() changes the settings in memory and sync() tries the write, so status()
             // has to be read after it.
             settings.sync();
             return Outcome{int(settings.status()), QString()};
         },
         int(QSettings::AccessError), QString()},
        {"screenshot", "shot.png",
         [&](const QString& file) {
             const QString line = "Could not write the screenshot " + file + ": " + reason;
             return runMode(QStringLiteral(TM_APP_UNDER_TEST), {"--screenshot", file}, line);
         },
         -1, "Could not write the screenshot " + folder + "/shot.png: " + reason},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = QDir(folder).filePath(row.file);
        QDir().mkpath(QFileInfo(file).path());
        const QByteArray old = "an older " + QByteArray(row.what);
        {
            // The inner block closes the file, so its bytes are written out before the disk is
            // filled.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(old);
        }
        // Listed once the older file exists. For the GIF row the list also holds app-icon.png,
        // left by the first row.
        const QStringList before = QDir(QFileInfo(file).path()).entryList(QDir::AllEntries);
        disk.fill();
        const Outcome outcome = row.write(file);
        disk.makeRoom();
        EXPECT_EQ(outcome.exitCode, row.exitCode);
        const QStringList lines = outcome.error.split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(row.error.isEmpty() || lines.contains(row.error))
            << outcome.error.toStdString();
        // QSettings::AccessError is 1 as well, so the settings row gets this far without any text
        // and the second condition leaves it out. The screenshot row expects -1, so other output
        // beside its warning is accepted.
        if (row.exitCode == 1 && !row.error.isEmpty()) {
            EXPECT_EQ(outcome.error, row.error + "\n"); // one line, nothing else
        }
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), old);
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::AllEntries), before);
    }
}
