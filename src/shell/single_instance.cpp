#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace tillow {

namespace {

const QByteArray kShow = "show\n";
constexpr int kAnswerMilliseconds = 3000;

QString runtimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/tillowmere-%1").arg(getuid());
    QDir().mkpath(folder);
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent) {
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    path_ = runtimeFolder() + QStringLiteral("/tillowmere-") + QString::fromLatin1(digest);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine())
                    return;
                if (client->readLine(64) == kShow) {
                    emit showRequested();
                    client->write("shown\n");
                    client->flush();
                }
                client->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askRunning() {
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
