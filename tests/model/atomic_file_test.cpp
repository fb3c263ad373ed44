/*
 * Checks writeFileAtomically() on real files: creation, replacement, symbolic links and failures.
 * The helpers read back content, mode bits and folder listings, because the right bytes are not
 * enough: the mode must carry over and no extra file may remain. An empty optional means success;
 * otherwise it holds the system's message.
 */
#include "model/atomic_file.h"

#include "support/full_disk.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tillow::test {
namespace {

// A path that cannot be opened gives a marker instead of a failed test, so missing files and
// folders can be compared before and after a write too.
QByteArray contentOf(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void put(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Drops the file type bits, keeping permissions, set-id and sticky bits.
    return info.st_mode & 07777;
}

// Hidden entries are listed too, so a leftover whose name starts with a dot is noticed.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

TEST(AtomicFile, WritesNewFilesAndReplacesOldOnesKeepingTheirMode) {
    const QTemporaryDir dir = makeTempDir();
    const QString path = dir.filePath("file.json");
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);

    EXPECT_EQ(writeFileAtomically(path, "first"), std::nullopt);
    EXPECT_EQ(contentOf(path), "first");
    // With a mask of 022 this expects 0644, as for any newly created file.
    EXPECT_EQ(modeOf(path), 0666 & ~mask);

    // Under a mask of 022 a fresh file would get 0644, so finding 0640 later shows that the old
    // file's mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QByteArray large(3 * 1024 * 1024 + 7, 'x'); // several buffers' worth
    EXPECT_EQ(writeFileAtomically(path, large), std::nullopt);
    EXPECT_TRUE(contentOf(path) == large);
    EXPECT_EQ(modeOf(path), mode_t(0640));

    // Empty content is a valid write: the file stays, with size 0.
    EXPECT_EQ(writeFileAtomically(path, ""), std::nullopt);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(entries(dir.path()), QStringList{"file.json"});
}

TEST(AtomicFile, FollowsALinkAndReplacesItsTarget) {
    const QTemporaryDir dir = makeTempDir();
    put(dir.filePath("target.json"), "old");
    ASSERT_TRUE(QFile::link(dir.filePath("target.json"), dir.filePath("link.json")));
    EXPECT_EQ(writeFileAtomically(dir.filePath("link.json"), "new"), std::nullopt);
    // A rename onto the link's own path would have put a plain file in its place.
    EXPECT_TRUE(QFileInfo(dir.filePath("link.json")).isSymLink());
    EXPECT_EQ(contentOf(dir.filePath("target.json")), "new");
}

// Whatever fails, the old file keeps its bytes, nothing else is left in the folder, and the
// reason is the system's.
TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    FullDisk disk;
    const QString full = disk.folder() + "/full.json";
    const QByteArray old = "{\"old\":true}";
    // Written while there is still room; the disk is filled only inside the loop.
    put(full, old);

    const QTemporaryDir dir = makeTempDir();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    struct Case {
        const char* name;
        QString path;
        QString folder;
        QString reason;
        bool fill = false;
    };
    const Case cases[] = {
        {"full disk", full, disk.folder(), disk.reason(), true},
        {"no such folder", dir.filePath("missing/file.json"), dir.path(), qt_error_string(ENOENT)},
        {"a folder in the way", dir.filePath("folder"), dir.path(), qt_error_string(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fill)
            disk.fill();
        // Taken after filling, so anything fill() adds to the folder is part of the expected
        // listing.
        const QStringList before = entries(c.folder);
        // For the missing file and the folder this is the marker text, which must come back
        // unchanged.
        const QByteArray was = contentOf(c.path);
        // Larger than Qt's write buffer and smaller: both used to fail only when flushed.
        for (const QByteArray& bytes : {QByteArray(100, 'n'), QByteArray(200000, 'n')}) {
            const std::optional<QString> reason = writeFileAtomically(c.path, bytes);
            // Must stop the test here, since the next line dereferences the optional.
            ASSERT_TRUE(reason.has_value());
            EXPECT_EQ(reason->toStdString(), c.reason.toStdString());
            EXPECT_TRUE(contentOf(c.path) == was);
            EXPECT_EQ(entries(c.folder), before);
        }
        disk.makeRoom();
    }
    // Once there is room, the path that failed before can be written, so the failures left nothing
    // that blocks it.
    EXPECT_EQ(writeFileAtomically(full, "new"), std::nullopt);
    EXPECT_EQ(contentOf(full), "new");
}

} // namespace
} // namespace tillow::test
