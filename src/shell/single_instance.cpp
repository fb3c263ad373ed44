#include "shell/single_instance.h"

#include "shell/scheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tillow {

namespace {

const QByteArray kShow = "show\n";
constexpr int kAnswerMilliseconds = 3000;

} // namespace

bool isPrivateFolder(const QString& folder, bool create) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (!create || errno != ENOENT || ::mkdir(name.constData(), 0700) != 0)
            return false;
        if (::lstat(name.constData(), &info) != 0)
            return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

std::optional<QString> privateRuntimeFolder() {
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !isPrivateFolder(folder, false))
        return std::nullopt;
    return folder;
}

SingleInstance::SingleInstance(const QString& key, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , scheduler_(scheduler) {
    if (const std::optional<QString> folder = privateRuntimeFolder()) {
        const QByteArray digest =
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
        path_ = *folder + QStringLiteral("/tillowmere-") + QString::fromLatin1(digest);
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection())
            take(client);
    });
}

void SingleInstance::take(QLocalSocket* client) {
    // Every connection is taken, so the listening socket never stays readable; beyond the cap it
    // is closed at once, and each client holds one descriptor and a line's bytes for a moment.
    if (clients_ >= kMaxClients) {
        client->abort();
        client->deleteLater();
        return;
    }
    ++clients_;
    client->setReadBufferSize(kLineBytes);
    connect(client, &QObject::destroyed, this, [this] { --clients_; });
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    const auto drop = [client] {
        client->abort();
        client->deleteLater();
    };
    scheduler_.after(kClientSeconds, client, drop);
    connect(client, &QLocalSocket::readyRead, this, [this, client, drop] {
        if (!client->canReadLine()) {
            if (client->bytesAvailable() >= kLineBytes)
                drop(); // a line too long to be ours
            return;
        }
        if (client->readLine(kLineBytes) == kShow) {
            emit showRequested();
            client->write("shown\n");
            client->flush();
        }
        client->disconnectFromServer();
    });
}

bool SingleInstance::askRunning() {
    if (path_.isEmpty())
        return false; // no private folder: nothing can be asked safely, so this one starts
    // Two launches at once must not both take the socket over.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(kAnswerMilliseconds))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (socket.waitForConnected(kAnswerMilliseconds)) {
        socket.write(kShow);
        socket.waitForBytesWritten(kAnswerMilliseconds);
        while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerMilliseconds)) {
        }
        // A running instance that is slow to answer still owns the library.
        return true;
    }
    // Nobody answers: whatever socket is there was left by a process that is gone.
    QLocalServer::removeServer(path_);
    server_.listen(path_);
    return false;
}

} // namespace tillow
