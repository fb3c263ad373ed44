#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tillow {

// One running program per user and library: a later launch asks the running one to show its
// studio window instead of opening the library a second time.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` names the library; the socket lives in the user's runtime folder.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);

    // True when another instance answered and was asked to show itself; otherwise this one now
    // listens (a socket left behind by a crash is replaced).
    bool askRunning();
    bool listening() const { return server_.isListening(); }
    QString socketPath() const { return path_; }

signals:
    void showRequested();

private:
    QString path_;
    QLocalServer server_;
};

} // namespace tillow
