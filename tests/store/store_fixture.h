#pragma once

#include "model/json.h"
#include "model/records.h"
#include "store/store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    moment.sender = from.id;
    moment.recipient = to.id;
    moment.gesture = Gesture::wave;
    moment.text = text;
    moment.date = Date{date};
    return moment;
}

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
    Store& open(const std::optional<Archive>& library = std::nullopt,
                std::optional<QUrl> serviceURL = std::nullopt) {
        if (library)
            writeBytes(path, encodeLibrary(*library));
        store = std::make_unique<Store>(path, serviceURL);
        store->setDisplayChanged([this] { ++saves; });
        store->setCompanionEvent([this](const DesktopEvent& event) { events.push_back(event); });
        return *store;
    }

    Archive onDisk() const {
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
