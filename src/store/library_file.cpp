// The library file's reading, the process's one writer thread, and the whole write.
#include "store/library_file.h"

#include "model/atomic_file.h"
#include "model/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tillow {

struct LibraryFile::Slot {
    QString path;
    LibraryFile* owner = nullptr; // cleared, under the lock, as the owner goes
    std::optional<Archive> pending;
    bool queued = false;  // in the writer's queue
    bool writing = false; // a write of this slot is under way
    bool keepAside = false;
    // Outcomes of writes not yet told: empty for a success, else the reason.
    QStringList outcomes;
};

namespace {

// The process's one writer: a thread that takes files in the order they asked and writes each
// one's latest library. Never destroyed, so a process that ends by _exit never waits for it.
struct Writer {
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<std::shared_ptr<LibraryFile::Slot>> queue;
    std::list<LibraryFile::Slot*> files;
    std::thread thread;

    void run();
    // Takes the slot's pending library and writes it with `held` released; on return the slot
    // is idle again and waiters are told.
    void writeOne(std::unique_lock<std::mutex>& held, LibraryFile::Slot& slot);
};

Writer& writer() {
    static Writer* const instance = new Writer;
    return *instance;
}

void Writer::writeOne(std::unique_lock<std::mutex>& held, LibraryFile::Slot& slot) {
    Archive library = std::move(*slot.pending);
    slot.pending.reset();
    slot.writing = true;
    bool keepAside = slot.keepAside;
    const QString path = slot.path;
    held.unlock();
    const QString error = LibraryFile::write(path, library, keepAside);
    library = Archive(); // the snapshot's lists are let go before the store edits them again
    held.lock();
    slot.keepAside = keepAside;
    slot.writing = false;
    slot.outcomes.append(error);
    // Posted while the lock is held: the owner's destructor takes it before it goes.
    if (slot.owner && slot.outcomes.size() == 1)
        QMetaObject::invokeMethod(slot.owner, "deliverOutcomes", Qt::QueuedConnection);
    done.notify_all();
}

void Writer::run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        work.wait(held, [this] { return !queue.empty(); });
        const std::shared_ptr<LibraryFile::Slot> slot = std::move(queue.front());
        queue.pop_front();
        slot->queued = false;
        done.wait(held, [&] { return !slot->writing; }); // a flush got there first
        if (slot->pending)
            writeOne(held, *slot);
    }
}

bool busy(const Writer& w, const QString& path) {
    for (const LibraryFile::Slot* slot : w.files) {
        if (slot->path == path && (slot->pending || slot->writing))
            return true;
    }
    return false;
}

// The library's bytes when `path` is a regular file that reads and decodes. Anything else in its
// place (a FIFO, a device, a folder) is unreadable: opened without waiting, never a hang.
std::optional<Archive> readLibrary(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QFile in;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return decodeLibrary(in.readAll());
    if (fd >= 0)
        ::close(fd);
    return std::nullopt;
}

// Moves an unreadable library aside as library.unreadable-<stamp>.json; the reason on failure.
QString keepUnreadableAside(const QString& path) {
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QString(); // gone meanwhile: nothing left to lose
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = info.completeBaseName() + QStringLiteral(".unreadable-") + stamp;
    QString aside = info.dir().filePath(base + QStringLiteral(".json"));
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = info.dir().filePath(base + QStringLiteral("-%1.json").arg(n));
    if (QFile::rename(path, aside))
        return QString();
    return QStringLiteral("The unreadable library could not be kept aside as %1.")
        .arg(QDir::toNativeSeparators(aside));
}

} // namespace

LibraryFile::LibraryFile(QString path, QObject* parent)
    : QObject(parent)
    , path_(std::move(path))
    , slot_(std::make_shared<Slot>()) {
    slot_->path = QFileInfo(path_).absoluteFilePath();
    slot_->owner = this;
    Writer& w = writer();
    const std::lock_guard<std::mutex> held(w.lock);
    w.files.push_back(slot_.get());
    if (!w.thread.joinable())
        w.thread = std::thread([&w] { w.run(); });
}

LibraryFile::~LibraryFile() {
    Writer& w = writer();
    std::unique_lock<std::mutex> held(w.lock);
    w.done.wait(held, [this] { return !slot_->writing; });
    if (slot_->pending)
        w.writeOne(held, *slot_);
    slot_->owner = nullptr;
    w.files.remove(slot_.get());
}

std::optional<Archive> LibraryFile::load() {
    {
        Writer& w = writer();
        std::unique_lock<std::mutex> held(w.lock);
        w.done.wait(held, [&] { return !busy(w, slot_->path); });
    }
    if (!QFileInfo::exists(path_))
        return std::nullopt;
    std::optional<Archive> loaded = readLibrary(path_);
    if (!loaded) {
        Writer& w = writer();
        const std::lock_guard<std::mutex> held(w.lock);
        slot_->keepAside = true;
    }
    return loaded;
}

void LibraryFile::save(Archive library) {
    Writer& w = writer();
    const std::lock_guard<std::mutex> held(w.lock);
    slot_->pending = std::move(library);
    if (!slot_->queued) {
        slot_->queued = true;
        w.queue.push_back(slot_);
        w.work.notify_one();
    }
}

void LibraryFile::flush() {
    {
        Writer& w = writer();
        std::unique_lock<std::mutex> held(w.lock);
        w.done.wait(held, [this] { return !slot_->writing; });
        if (slot_->pending)
            w.writeOne(held, *slot_);
    }
    deliverOutcomes();
}

void LibraryFile::deliverOutcomes() {
    QStringList outcomes;
    {
        Writer& w = writer();
        const std::lock_guard<std::mutex> held(w.lock);
        outcomes.swap(slot_->outcomes);
    }
    for (const QString& failure : outcomes)
        emit written(failure);
}

QString LibraryFile::write(const QString& path, const Archive& library, bool& keepAside) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("The folder %1 could not be created.")
            .arg(QDir::toNativeSeparators(info.absolutePath()));
    if (keepAside) {
        if (QString error = keepUnreadableAside(path); !error.isEmpty())
            return error;
        keepAside = false;
    }
    QByteArray bytes;
    try {
        bytes = encodeLibrary(library);
    } catch (const std::exception& e) {
        return QStringLiteral("The library could not be encoded (%1).")
            .arg(QString::fromUtf8(e.what()));
    }
    if (const std::optional<QString> reason = writeFileAtomically(path, bytes))
        return QStringLiteral("The library could not be written to %1 (%2).")
            .arg(QDir::toNativeSeparators(path), *reason);
    return QString();
}

} // namespace tillow
