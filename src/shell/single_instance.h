#pragma once

#include "shell/scheduler.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <optional>

namespace tillow {

// True when `folder` is a folder (not a link) of this user's with mode 0700, as a runtime folder
// must be: nobody else can have put a socket there. `create` makes a missing one so first.
bool isPrivateFolder(const QString& folder, bool create);

// The runtime folder for sockets: the session's (XDG_RUNTIME_DIR) when that is private, else
// none: another user's folder is never used.
std::optional<QString> privateRuntimeFolder();

// One running program per user and library: a later launch asks the running one to show its
// studio window instead of opening the library a second time.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // At most this many clients at once; a later one is closed at once.
    static constexpr int kMaxClients = 8;
    // A client's request is one short line, sent within this time.
    static constexpr qint64 kLineBytes = 64;
    static constexpr double kClientSeconds = 3.0;

    // `key` names the library; the socket lives in the user's runtime folder (without a private
    // one there is no check). `scheduler` times the clients out.
    SingleInstance(const QString& key, Scheduler& scheduler, QObject* parent = nullptr);

    // True when another instance answered and was asked to show itself; otherwise this one now
    // listens (a socket left behind by a crash is replaced), when it has a folder for it.
    bool askRunning();
    bool listening() const { return server_.isListening(); }
    // Empty without a private runtime folder.
    QString socketPath() const { return path_; }
    int clients() const { return clients_; }

signals:
    void showRequested();

private:
    void take(class QLocalSocket* client);

    Scheduler& scheduler_;
    QString path_;
    QLocalServer server_;
    int clients_ = 0;
};

} // namespace tillow
