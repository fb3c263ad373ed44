// The streaming library writer must give exactly the document writer's bytes.
#include "model/library_writer.h"

#include "model/json.h"

#include <gtest/gtest.h>

#include <random>

namespace tillow {
namespace {

Archive richArchive() {
    // Holds what a JSON writer must escape or pass through: quotes, backslash, control characters,
    // DEL, a surrogate pair and a line separator. The lone surrogate is appended as a QChar
    // because valid UTF-8 cannot express it.
    const QString awkward = QString::fromUtf8("q\"uote\\ back/slash \n\r\t\b\f \x01\x1f\x7f "
                                              "\U0001F98A e\u0301 \u2028 \u00B7 \u2026") +
                            QChar(0xD800) + QStringLiteral("lone");
    Profile a(awkward, Avatar::preset("human-ava", 2));
    // Map keys need escaping as much as values do, hence the quotes in this one.
    a.avatar.traits.insert(QStringLiteral("odd \"key\""), awkward);
    Profile b(QStringLiteral("B"), Avatar::preset("fox"));
    a.connections = {b.id, QUuid()};
    a.stateRecipients = {b.id};
    a.stateUntil = Date{1.0e20};
    b.privatePreview = true;
    b.paused = true;
    b.stateUntil = Date{-0.000001};
    Archive archive;
    archive.profiles = {a, b};
    // Covers the forms a double can take in text: both zeros, whole numbers, tiny and huge
    // exponents, and 0.1 + 0.2, which needs 17 digits.
    const double dates[] = {0.0,    -0.0,  1.5,         736123456.789012, -63114076800.0,
                            1.0e-7, 1e300, 123456789.0, 0.1 + 0.2,        -42.125};
    // The fixed seed makes a failing date come back on the next run.
    std::mt19937_64 random(11);
    for (double date : dates) {
        Moment m;
        m.sender = a.id;
        m.recipient = b.id;
        m.gesture = Gesture::goodnight;
        m.text = awkward;
        m.date = Date{date};
        archive.moments.append(m);
    }
    for (int i = 0; i < 200; ++i) {
        Moment m;
        m.text = QString::number(i);
        m.date = Date{std::uniform_real_distribution<double>(-1e10, 1e10)(random)};
        // The remainder walks through all gestures again and again, so each one is written.
        m.gesture = allGestures()[i % allGestures().size()];
        archive.moments.append(m);
    }
    archive.active = a.id;
    archive.selected = QUuid();
    archive.internetPeople =
        QMap<QString, QList<Profile>>{{uuidText(a.id), {b, a}}, {uuidText(b.id), {}}};
    // newUuid draws at random, so two archives from this function are not equal.
    archive.delivered = QList<QUuid>{archive.moments[0].id, newUuid()};
    archive.showOwnAvatar = false;
    return archive;
}

TEST(LibraryWriter, MatchesTheModelEncodingByteForByte) {
    Archive full = richArchive();
    EXPECT_EQ(libraryBytes(full), dumpJson(toJson(full)));
    // Switches the optionals to their other shapes: true for false, and lists that are present but
    // empty, which must not be written like absent ones.
    full.showOwnAvatar = true;
    full.delivered = QList<QUuid>();
    full.internetPeople = QMap<QString, QList<Profile>>();
    EXPECT_EQ(libraryBytes(full), dumpJson(toJson(full)));

    Archive sparse;
    EXPECT_EQ(libraryBytes(sparse), dumpJson(toJson(sparse)));
    sparse.profiles = {Profile(QString(), Avatar())};
    EXPECT_EQ(libraryBytes(sparse), dumpJson(toJson(sparse)));

    const auto back = decodeLibrary(libraryBytes(richArchive()));
    ASSERT_TRUE(back.has_value());
    // The two calls draw different ids, so only the counts are compared: 10 listed dates and 200
    // random ones make 210 moments.
    EXPECT_EQ(back->moments.size(), richArchive().moments.size());
}

} // namespace
} // namespace tillow
