// Construction, the library file and the derived views.
#include "store_fixture.h"
#include "support/full_disk.h"

#include "model/text.h"
#include "relay/device_credentials.h"
#include "relay/internet_client.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace tillow::test {
namespace {

void expectFreshYou(const Store& store) {
    ASSERT_EQ(store.data().profiles.size(), 1);
    const Profile& you = store.data().profiles.first();
    EXPECT_EQ(you.name, "You");
    EXPECT_EQ(you.avatar, Avatar::preset("fox", 0));
    EXPECT_EQ(you.state, "Awake");
    EXPECT_EQ(you.stateUntil, Date::distantPast());
    EXPECT_TRUE(you.connections.isEmpty());
    EXPECT_TRUE(you.stateRecipients.isEmpty());
    EXPECT_FALSE(you.paused);
    EXPECT_FALSE(you.privatePreview);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(you.code).hasMatch())
        << you.code.toStdString();
    EXPECT_EQ(store.data().active, you.id);
    EXPECT_EQ(store.me(), you);
    EXPECT_TRUE(store.notice().isEmpty());
}

QStringList asideFiles(const QString& folder) {
    return QDir(folder).entryList({"library.unreadable-*.json"}, QDir::Files);
}

TEST_F(StoreTest, NoFileSeedsYouAndWritesIt) {
    Store& s = open();
    expectFreshYou(s);
    EXPECT_EQ(onDisk().profiles, s.data().profiles);
    EXPECT_EQ(onDisk().active, s.data().active);
    EXPECT_TRUE(asideFiles(QFileInfo(path).absolutePath()).isEmpty());

    EXPECT_EQ(s.page(), Store::Page::Studio);
    EXPECT_EQ(s.connectionStatus(), QString::fromUtf8("Connecting\u2026"));
    EXPECT_EQ(s.previewGesture(), Gesture::idle);
    EXPECT_EQ(s.previewStart(), s.friendStart());
    EXPECT_LT(Date::now().secondsSince(s.previewStart()), 5.0);
    EXPECT_TRUE(s.companionVisible());
    EXPECT_FALSE(s.reduceMotion());
    EXPECT_EQ(StoreProbe(s).profileRevision(), 0);
    EXPECT_EQ(StoreProbe(s).uploadedRevision(), -1);
}

// A file that does not decode gives the same fresh library, silently, and is kept aside with its
// bytes intact before the first save replaces it.
TEST_F(StoreTest, UndecodableFileIsKeptAsideAndReplaced) {
    const QByteArray cases[] = {
        "{not json",
        R"({"moments":[],"active":"00000000-0000-0000-0000-000000000000"})", // no profiles
        "",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        QTemporaryDir local = makeTempDir();
        path = local.path() + "/library.json";
        writeBytes(path, bytes);
        Store& s = open();
        expectFreshYou(s);
        EXPECT_EQ(onDisk().profiles, s.data().profiles);
        const QStringList aside = asideFiles(local.path());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression(R"(^library\.unreadable-\d{8}-\d{6}\.json$)")
                        .match(aside.first())
                        .hasMatch());
        EXPECT_EQ(readBytes(local.filePath(aside.first())), bytes);

        // Only the first save keeps a copy; the next ones simply replace the file.
        s.save();
        s.flush();
        EXPECT_EQ(asideFiles(local.path()).size(), 1);
    }
}

// Something other than a file in the library's place is unreadable too: the store starts at
// once, without opening it, and keeps it aside.
TEST_F(StoreTest, LibraryThatIsNoFileIsKeptAsideWithoutWaiting) {
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        QTemporaryDir local = makeTempDir();
        path = local.path() + "/library.json";
        const QByteArray name = QFile::encodeName(path);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        else
            ASSERT_TRUE(QDir().mkdir(path));

        // A reader that blocks on the FIFO is let go (and the test fails) instead of hanging.
        std::atomic<bool> done = false;
        std::atomic<bool> waitedOn = false;
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !done; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                struct stat info {};
                if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                    waitedOn = true;
                if (fd >= 0)
                    ::close(fd);
            }
        });
        Store& s = open();
        done = true;
        watchdog.join();
        EXPECT_FALSE(waitedOn) << "the store opened the library and waited";
        expectFreshYou(s);
        EXPECT_EQ(onDisk().profiles, s.data().profiles);
        const QStringList aside =
            QDir(local.path())
                .entryList({"library.unreadable-*.json"}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        const QFileInfo kept(local.filePath(aside.first()));
        EXPECT_EQ(kept.isDir(), std::string(kind) == "folder");
        EXPECT_FALSE(kept.isFile());
    }
}

TEST_F(StoreTest, FileWithoutReadPermissionIsKeptAside) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeBytes(path, encodeLibrary(Archive{{makeProfile("Kept")}, {}, {}, {}, {}, {}, {}}));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    Store& s = open();
    s.flush();
    expectFreshYou(s);
    ASSERT_EQ(asideFiles(QFileInfo(path).absolutePath()).size(), 1);
}

TEST_F(StoreTest, UnreadableFileThatCannotBeKeptAsideIsNotOverwritten) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    writeBytes(path, "{broken");
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    Store& s = open();
    s.flush();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(s.notice().startsWith("Could not save changes: "));
    EXPECT_EQ(readBytes(path), "{broken");
}

TEST_F(StoreTest, ActiveIsRepairedToFirstProfile) {
    const Profile a = makeProfile("A");
    const Profile b = makeProfile("B");
    for (const std::optional<QUuid>& active : {std::optional<QUuid>(), std::optional(newUuid())}) {
        Archive library;
        library.profiles = {a, b};
        library.active = active;
        Store& s = open(library);
        EXPECT_EQ(s.data().active, a.id);
        EXPECT_EQ(s.data().profiles, library.profiles);
        EXPECT_EQ(onDisk().active, a.id);
    }
}

TEST_F(StoreTest, ModeAndCredentialsFollowTheArguments) {
    Store& local = open();
    EXPECT_TRUE(local.localMode());
    EXPECT_EQ(StoreProbe(local).internet(), nullptr);
    EXPECT_TRUE(StoreProbe(local).credentials().ephemeral());
    EXPECT_EQ(local.file(), path);

    Store relay(path, QUrl("http://127.0.0.1:9/relay"));
    EXPECT_FALSE(relay.localMode());
    ASSERT_NE(StoreProbe(relay).internet(), nullptr);
    EXPECT_EQ(StoreProbe(relay).internet()->base(), QUrl("http://127.0.0.1:9/relay"));
    EXPECT_TRUE(StoreProbe(relay).credentials().ephemeral());

    // The application's store, on the test-mode data folder (never the user's own).
    ASSERT_TRUE(QStandardPaths::isTestModeEnabled());
    const QString appFile = Store::defaultLibraryFile();
    EXPECT_TRUE(appFile.endsWith("/Tillowmere Native/library.json"));
    {
        Store app;
        EXPECT_EQ(app.file(), appFile);
        ASSERT_NE(StoreProbe(app).internet(), nullptr);
        EXPECT_EQ(StoreProbe(app).internet()->base(), internetServiceURL());
        EXPECT_FALSE(StoreProbe(app).credentials().ephemeral());
        app.flush();
        EXPECT_TRUE(QFile::exists(appFile));
    }
    QFile::remove(appFile);
}

TEST_F(StoreTest, FailedSaveSetsNoticeAndStillCallsDisplayChanged) {
    writeBytes(dir.path() + "/blocker", "a file where a folder should be");
    path = dir.path() + "/blocker/library.json";
    Store& s = open();
    s.flush();
    const QString prefix = "Could not save changes: ";
    EXPECT_TRUE(s.notice().startsWith(prefix)) << s.notice().toStdString();
    EXPECT_GT(s.notice().size(), prefix.size());

    s.setNotice(QString());
    s.setOwnAvatarVisible(false);
    EXPECT_EQ(saves, 1); // at once, before the write
    s.flush();
    EXPECT_TRUE(s.notice().startsWith(prefix));
    EXPECT_EQ(s.data().showOwnAvatar, false); // the change stays in memory
}

// A full disk: the save fails whole, the file keeps its old bytes and the notice says why; the
// changes wait in memory, and the next save once there is room writes all of them.
TEST_F(StoreTest, SaveOnAFullDiskKeepsTheOldLibraryUntilThereIsRoom) {
    FullDisk disk;
    path = disk.folder() + "/library.json";
    Archive library;
    library.profiles = {makeProfile("You"), makeProfile("Friend")};
    library.profiles[0].connections = {library.profiles[1].id};
    library.profiles[1].connections = {library.profiles[0].id};
    library.active = library.profiles[0].id;
    for (int i = 0; i < 6; ++i)
        library.moments.append(makeMoment(library.profiles[1], library.profiles[0], i));
    Store& s = open(library);
    s.flush();
    const QByteArray before = readBytes(path);
    ASSERT_TRUE(s.notice().isEmpty()) << s.notice().toStdString();
    ASSERT_GT(before.size(), 1000);

    disk.fill();
    s.setOwnAvatarVisible(false);
    // Received while the disk is full: kept with the rest.
    Archive received = s.data();
    received.moments.append(makeMoment(library.profiles[1], library.profiles[0], 99, "late"));
    s.setData(received);
    s.save();
    EXPECT_EQ(saves, 2); // displayChanged after each, failed or not
    s.flush();
    const QByteArray found = readBytes(path);
    EXPECT_EQ(found.size(), before.size());
    EXPECT_TRUE(found == before) << "the old library changed";
    EXPECT_EQ(s.notice().toStdString(),
              QString("Could not save changes: The library could not be written to %1 (%2).")
                  .arg(path, disk.reason())
                  .toStdString());
    EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{"library.json"})
        << "a temporary file was left behind";

    disk.makeRoom();
    s.select(library.profiles[1].id);
    s.flush();
    EXPECT_TRUE(s.notice().isEmpty()) << s.notice().toStdString();
    const Archive saved = onDisk();
    EXPECT_EQ(saved.showOwnAvatar, false);
    EXPECT_EQ(saved.selected, library.profiles[1].id);
    ASSERT_EQ(saved.moments.size(), 7);
    EXPECT_EQ(saved.moments.last().text, "late");
    EXPECT_EQ(readBytes(path), encodeLibrary(s.data()));
}

// The library is only ever replaced by renaming a complete file over it: never written in place,
// never removed first.
TEST_F(StoreTest, SaveReplacesTheFileByRenameOnly) {
    Store& s = open();
    s.flush();
    FileEvents library(path);
    s.select(newUuid());
    s.flush();
    s.update([](Profile& p) { p.name = "Renamed"; });
    s.flush();

    const std::vector<uint32_t> onLibrary = library.take();
    ASSERT_EQ(onLibrary.size(), 2u); // one per save
    for (uint32_t mask : onLibrary)
        EXPECT_EQ(mask, uint32_t(IN_MOVED_TO));
    EXPECT_EQ(onDisk().profiles.first().name, "Renamed");
}

// Saves killed at random moments leave either the previous or the next library, never a torn one.
TEST_F(StoreTest, SaveKilledMidwayLeavesOldOrNewFile) {
    Archive library;
    library.profiles = {makeProfile("v0"), makeProfile("friend")};
    for (int i = 0; i < 20000; ++i)
        library.moments.append(makeMoment(library.profiles[0], library.profiles[1], i,
                                          QString("moment %1 with some text in it").arg(i)));
    Store& s = open(library);
    // A forked child has no writer thread (and must not wake this one's): it writes the library
    // as the writer does, on its own thread, once the first save has landed.
    s.flush();

    // A save in a forked child, timed from the fork to its end, is what the kills must straddle
    // (slower than the same save here, and slower still on a busy machine).
    const auto forkedSave = [&] {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            StoreProbe(s).writeNow();
            _exit(0);
        }
        ::waitpid(child, nullptr, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    };
    std::chrono::microseconds window{0};
    for (int i = 0; i < 3; ++i)
        window = std::max(window, forkedSave() * 3 / 2);

    std::mt19937 random(7);
    QByteArray current = readBytes(path);
    int kept = 0;
    int replaced = 0;
    int keptInARow = 0;
    int replacedInARow = 0;
    // At least 20 kills, and on until both outcomes were seen: a window that the machine's load
    // made too short or too long is widened or narrowed as the outcomes show.
    for (int round = 0; round < 400 && (round < 20 || kept == 0 || replaced == 0); ++round) {
        Archive next = s.data();
        next.profiles[0].name = QString("v%1").arg(round + 1);
        s.setData(next);
        const QByteArray nextBytes = encodeLibrary(next);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StoreProbe(s).writeNow();
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, window.count())(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const QByteArray found = readBytes(path);
        if (found == nextBytes) {
            ++replaced;
            ++replacedInARow;
            keptInARow = 0;
            current = found;
        } else {
            ASSERT_EQ(found.size(), current.size()) << "torn library after round " << round;
            ASSERT_TRUE(found == current) << "torn library after round " << round;
            ++kept;
            ++keptInARow;
            replacedInARow = 0;
        }
        if (keptInARow == 8) {
            window = std::min(window * 2, std::chrono::microseconds(std::chrono::seconds(10)));
            keptInARow = 0;
        } else if (replacedInARow == 8) {
            window = std::max(window / 2, std::chrono::microseconds(100));
            replacedInARow = 0;
        }
    }
    // Kills landed on both sides of the replacement, or the test proved nothing.
    EXPECT_GT(kept, 0);
    EXPECT_GT(replaced, 0);
    EXPECT_TRUE(decodeLibrary(readBytes(path)).has_value());
}

// Quitting flushes the store and then ends the process at once: whatever the writer was doing,
// the last change is on disk when flush() returns, and only the latest of a burst is written.
TEST_F(StoreTest, FlushDuringPendingSavesLeavesTheLastChangeOnDisk) {
    Archive library;
    library.profiles = {makeProfile("v0"), makeProfile("friend")};
    for (int i = 0; i < 20000; ++i)
        library.moments.append(makeMoment(library.profiles[0], library.profiles[1], i));
    Store& s = open(library);
    s.flush();
    FileEvents events(path);
    for (int i = 1; i <= 50; ++i)
        s.setName(QString("v%1").arg(i));
    EXPECT_EQ(saves, 50); // the desktop hears of every change at once
    s.flush();
    const Archive written = decodeLibrary(readBytes(path)).value_or(Archive{});
    ASSERT_EQ(written.profiles.size(), 2);
    EXPECT_EQ(written.profiles[0].name, "v50");
    EXPECT_EQ(written.moments.size(), 20000);
    // The writer was still on an early state while the later ones came: they were coalesced.
    EXPECT_LT(events.take().size(), 50u);
}

TEST_F(StoreTest, ShowsDesktopFollowsVisibilityAndOwnAvatar) {
    Store& s = open();
    EXPECT_FALSE(s.data().showOwnAvatar.has_value());
    EXPECT_TRUE(s.ownAvatarVisible());
    EXPECT_TRUE(s.showsDesktop(DesktopLane::own));
    EXPECT_TRUE(s.showsDesktop(DesktopLane::friend_));

    s.setOwnAvatarVisible(false);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(onDisk().showOwnAvatar, false);
    EXPECT_FALSE(s.showsDesktop(DesktopLane::own));
    EXPECT_TRUE(s.showsDesktop(DesktopLane::friend_));

    s.setOwnAvatarVisible(true);
    EXPECT_EQ(s.data().showOwnAvatar, true); // present from then on
    s.setCompanionVisible(false);
    EXPECT_FALSE(s.showsDesktop(DesktopLane::own));
    EXPECT_FALSE(s.showsDesktop(DesktopLane::friend_));
    EXPECT_EQ(saves, 3); // the two saves, and the visibility the desktop follows too
}

TEST_F(StoreTest, PeopleAndPersonInLocalMode) {
    Profile a = makeProfile("A");
    const Profile b = makeProfile("B");
    const Profile c = makeProfile("C");
    a.connections = {c.id, newUuid(), b.id}; // one id names no profile
    Archive library;
    library.profiles = {a, b, c};
    library.active = a.id;
    Store& s = open(library);

    QList<QUuid> ids;
    for (const Profile& p : s.people())
        ids.append(p.id);
    EXPECT_EQ(ids, (QList<QUuid>{b.id, c.id})); // library order
    EXPECT_EQ(s.person()->id, b.id);            // no selection: the first

    s.select(c.id);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(onDisk().selected, c.id);
    EXPECT_EQ(s.person()->id, c.id);

    s.select(newUuid()); // stale: not cleared, just not counted
    EXPECT_EQ(s.person()->id, b.id);
    EXPECT_TRUE(s.data().selected.has_value());

    s.switchProfile(b.id); // B lists no one
    s.select(a.id);
    EXPECT_TRUE(s.people().isEmpty());
    EXPECT_FALSE(s.person().has_value());
}

TEST_F(StoreTest, PeopleInRelayModeComeFromTheStoredMap) {
    Profile a = makeProfile("A");
    const Profile b = makeProfile("B");
    const Profile remote1 = makeProfile("R1");
    const Profile remote2 = makeProfile("R2");
    a.connections = {b.id};
    Archive library;
    library.profiles = {a, b};
    library.active = a.id;
    const QUrl relay("http://127.0.0.1:9/relay");

    Store& without = open(library, relay);
    EXPECT_TRUE(without.people().isEmpty()); // connections do not count in relay mode
    EXPECT_FALSE(without.person().has_value());

    library.internetPeople = QMap<QString, QList<Profile>>{{uuidText(a.id), {remote2, remote1}},
                                                           {uuidText(b.id), {remote1}}};
    library.selected = remote1.id;
    Store& with = open(library, relay);
    EXPECT_EQ(with.people(), (QList<Profile>{remote2, remote1}));
    EXPECT_EQ(with.person()->id, remote1.id);
}

TEST_F(StoreTest, IncomingIsNewestFirstAndStable) {
    Profile a = makeProfile("A");
    const Profile b = makeProfile("B");
    const Profile c = makeProfile("C");
    const Profile stranger = makeProfile("S");
    a.connections = {b.id, c.id};
    Archive library;
    library.profiles = {a, b, c, stranger};
    library.active = a.id;
    const Moment old = makeMoment(b, a, 10);
    const Moment tie1 = makeMoment(c, a, 20, "first");
    const Moment fromStranger = makeMoment(stranger, a, 30);
    const Moment toOther = makeMoment(a, b, 40);
    const Moment tie2 = makeMoment(b, a, 20, "second");
    const Moment newest = makeMoment(c, a, 50);
    library.moments = {old, tie1, fromStranger, toOther, tie2, newest};
    Store& s = open(library);

    QList<QUuid> ids;
    for (const Moment& m : s.incoming())
        ids.append(m.id);
    EXPECT_EQ(ids, (QList<QUuid>{newest.id, tie1.id, tie2.id, old.id}));
    EXPECT_EQ(s.property("incomingModel").value<QAbstractListModel*>()->rowCount(), 4);
}

TEST_F(StoreTest, FieldWritesAreAnnouncedOnlyWhenTheyChange) {
    Store& s = open();
    QSignalSpy page(&s, &Store::pageChanged);
    QSignalSpy data(&s, &Store::dataChanged);
    QSignalSpy status(&s, &Store::connectionStatusChanged);
    QSignalSpy preview(&s, &Store::previewGestureChanged);
    QSignalSpy notice(&s, &Store::noticeChanged);
    QSignalSpy motion(&s, &Store::reduceMotionChanged);
    QString seen;
    QObject::connect(&s, &Store::noticeChanged, [&] { seen = s.notice(); });

    s.setPage(Store::Page::Studio); // the page it shows already
    EXPECT_EQ(page.count(), 0);
    s.setPage(Store::Page::Circle);
    s.setPage(Store::Page::Circle);
    s.setNotice("hello");
    s.setNotice("hello");
    s.setReduceMotion(false);
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(notice.count(), 1);
    EXPECT_EQ(motion.count(), 0);
    EXPECT_EQ(seen, "hello"); // handlers read the new value
    s.setPage(Store::Page::Studio);

    s.setPreviewGesture(Gesture::wave);
    s.switchProfile(s.me().id);
    EXPECT_EQ(status.count(), 0);  // "Connecting…" already
    EXPECT_EQ(preview.count(), 2); // to wave and back to idle
    EXPECT_GE(data.count(), 1);

    // The QML views see the same state.
    EXPECT_EQ(s.property("page").toString(), "Studio");
    EXPECT_EQ(s.property("me").value<ProfileObject*>()->property("name").toString(), "You");
    EXPECT_EQ(s.property("previewGesture").toString(), "idle");
    EXPECT_FALSE(s.property("person").value<ProfileObject*>()->property("valid").toBool());
}

} // namespace
} // namespace tillow::test
