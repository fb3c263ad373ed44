#pragma once

// The library file: read once when the store opens it, written after every change. Writes are
// coalesced and made on one writer thread shared by every LibraryFile of the process, in the
// order they were asked for, with the latest state of a file winning; flush() waits for them.
// A file that exists but cannot be read is kept aside before the first write replaces it.
#include "model/records.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tillow {

class LibraryFile : public QObject {
    Q_OBJECT
public:
    explicit LibraryFile(QString path, QObject* parent = nullptr);
    // Waits for this file's last write; its outcome then goes untold.
    ~LibraryFile() override;

    const QString& path() const { return path_; }
    // The library on disk, once every write to the same path has landed; absent when there is no
    // file or it cannot be read or decoded (then the first write keeps it aside).
    std::optional<Archive> load();
    // Asks for `library` to be written; returns at once. A later save replaces one still waiting.
    void save(Archive library);
    // Writes what still waits, on the calling thread unless the writer has taken it, and tells
    // every outcome before it returns.
    void flush();

    // One whole write of `library` to `path` on the calling thread: the folder, the unreadable
    // file kept aside first when `keepAside`, the bytes through writeFileAtomically. Returns the
    // reason on failure, empty on success; `keepAside` is cleared once the old file is aside.
    static QString write(const QString& path, const Archive& library, bool& keepAside);

signals:
    // A write ended: `failure` is empty on success, else the reason in the user's words. Told
    // on the owner's thread, in the order of the writes.
    void written(const QString& failure);

public:
    struct Slot;

private slots:
    void deliverOutcomes();

private:
    QString path_;
    std::shared_ptr<Slot> slot_;
};

} // namespace tillow
