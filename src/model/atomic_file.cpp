#include "model/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tillow {

namespace {

QString systemReason(int code) {
    return qt_error_string(code);
}

// The file that is replaced: a link's existing target, else the path itself.
QString finalPath(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return info.absoluteFilePath();
}

// A new file next to `target` that nobody else opened: created exclusively under a random name.
int createTemporary(const QString& target, QByteArray& name, int& code) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(6, '\0');
        for (char& c : suffix)
            c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        name = QFile::encodeName(target) + '.' + suffix;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            code = errno;
            return -1;
        }
    }
    code = EEXIST;
    return -1;
}

int writeAll(int fd, QByteArrayView bytes) {
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A short count is no error by itself: the rest is written, or its write says why not.
        const ssize_t n = ::write(fd, at, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        at += n;
        left -= n;
    }
    return 0;
}

int syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = ::fsync(fd) == 0 ? 0 : errno;
    // A file system that cannot sync a folder at all says EINVAL; the rename is as durable there
    // as it can be made.
    if (code == EINVAL)
        code = 0;
    ::close(fd);
    return code;
}

} // namespace

std::optional<QString> writeFileAtomically(const QString& path, QByteArrayView bytes) {
    const QString target = finalPath(path);
    const QByteArray targetName = QFile::encodeName(target);

    QByteArray temporary;
    int code = 0;
    const int fd = createTemporary(target, temporary, code);
    if (fd < 0)
        return systemReason(code);

    struct stat old {};
    if (::stat(targetName.constData(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & 07777) != 0)
        code = errno;
    if (code == 0)
        code = writeAll(fd, bytes);
    if (code == 0) {
        int synced;
        do
            synced = ::fsync(fd);
        while (synced != 0 && errno == EINTR);
        if (synced != 0)
            code = errno;
    }
    // Some file systems report a failed write only here.
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), targetName.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        return systemReason(code);
    }
    if ((code = syncFolder(QFile::encodeName(QFileInfo(target).absolutePath()))) != 0)
        return systemReason(code);
    return std::nullopt;
}

} // namespace tillow
