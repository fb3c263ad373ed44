#pragma once

#include "model/json.h"
#include "model/records.h"
#include "store/store.h"
#include "store/store_probe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace tillow::test {

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

inline QByteArray readBytes(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

inline Profile makeProfile(const QString& name) {
    return Profile(name, Avatar::preset(QStringLiteral("cat")));
}

inline Moment makeMoment(const Profile& from, const Profile& to, double date,
                         const QString& text = QStringLiteral("hi")) {
    Moment moment;
    moment.id = newUuid();
    moment.sender = from.id;
    moment.recipient = to.id;
    moment.gesture = Gesture::wave;
    moment.text = text;
    moment.date = Date{date};
    return moment;
}

// What happens to one file, as inotify saw it: the event masks on that name, in order.
class FileEvents {
public:
    explicit FileEvents(const QString& file)
        : name_(QFileInfo(file).fileName())
        , watch_(inotify_init1(IN_NONBLOCK)) {
        EXPECT_GE(watch_, 0);
        EXPECT_GE(inotify_add_watch(watch_,
                                    QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                                    IN_ALL_EVENTS),
                  0);
    }
    ~FileEvents() { ::close(watch_); }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    // The events since the last call.
    std::vector<uint32_t> take() {
        std::vector<uint32_t> found;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(watch_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && QString::fromUtf8(event->name) == name_)
                    found.push_back(event->mask);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return found;
    }

private:
    QString name_;
    int watch_;
};

// A store over a library file in a temporary folder, with its saves and desktop events counted
// from the end of construction on.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir = makeTempDir();
    QString path = dir.path() + "/data/library.json";
    std::unique_ptr<Store> store;
    int saves = 0;
    std::vector<DesktopEvent> events;

    // `library` is written to the file first when given.
    // Stores opened from here on run on it when set; else on the system clock.
    std::shared_ptr<Clock> clock;

    Store& open(const std::optional<Archive>& library = std::nullopt,
                std::optional<QUrl> serviceURL = std::nullopt) {
        store.reset(); // its last save lands before the file is written again
        if (library)
            writeBytes(path, encodeLibrary(*library));
        StoreServices services = Store::servicesFor(path, serviceURL);
        services.clock = clock;
        store = std::make_unique<Store>(path, std::move(services));
        QObject::connect(store.get(), &Store::displayChanged, [this] { ++saves; });
        QObject::connect(store.get(), &Store::companionEvent,
                         [this](const DesktopEvent& event) { events.push_back(event); });
        return *store;
    }

    // The file once every save asked for has landed.
    Archive onDisk() const {
        if (store)
            store->flush();
        auto archive = decodeLibrary(readBytes(path));
        EXPECT_TRUE(archive.has_value()) << "library file does not decode";
        return archive.value_or(Archive{});
    }

    const Profile& profile(const QUuid& id) const {
        for (const Profile& p : store->data().profiles) {
            if (p.id == id)
                return p;
        }
        ADD_FAILURE() << "no profile " << id.toString().toStdString();
        return store->data().profiles.first();
    }
};

} // namespace tillow::test
