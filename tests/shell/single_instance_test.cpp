// The single-instance socket: who may talk to it, for how long and how much, and which runtime
// folder it may live in.
#include "shell/single_instance.h"

#include "desktop_fixture.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace tillow::test {
namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool makeFolder(const QString& path, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), mode) == 0;
}

TEST(PrivateFolder, OnlyAFolderOfOursWithMode0700) {
    const QTemporaryDir dir = makeTempDir();
    const QString missing = dir.filePath("missing");
    EXPECT_FALSE(isPrivateFolder(missing, false));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(isPrivateFolder(missing, true));
    EXPECT_EQ(modeOf(missing), mode_t(0700));
    EXPECT_TRUE(isPrivateFolder(missing, false));

    ASSERT_TRUE(makeFolder(dir.filePath("open"), 0755));
    ASSERT_TRUE(makeFolder(dir.filePath("shared"), 0777));
    ASSERT_TRUE(QFile::link(missing, dir.filePath("link")));
    QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
    for (const char* name : {"open", "shared", "link", "file"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isPrivateFolder(dir.filePath(name), true));
    }
    EXPECT_EQ(modeOf(dir.filePath("shared")), mode_t(0777)); // left as it was

    if (geteuid() == 0) {
        ASSERT_TRUE(makeFolder(dir.filePath("theirs"), 0700));
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("theirs")).constData(), 65534, 65534), 0);
        EXPECT_FALSE(isPrivateFolder(dir.filePath("theirs"), true));
    }
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir = makeTempDir();
    FakeScheduler clock;
    std::unique_ptr<SingleInstance> instance;
    std::vector<std::unique_ptr<QLocalSocket>> clients;

    void SetUp() override {
        instance = std::make_unique<SingleInstance>(dir.filePath("library.json"), clock);
        ASSERT_FALSE(instance->askRunning());
        ASSERT_TRUE(instance->listening());
    }

    QLocalSocket& connectClient() {
        clients.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket& client = *clients.back();
        client.connectToServer(instance->socketPath());
        EXPECT_TRUE(client.waitForConnected(10000));
        return client;
    }

    // Until the instance has taken (or turned away) every client connected so far.
    void settle(int expected) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return instance->clients() == expected; }, 10000))
            << instance->clients() << " clients, not " << expected;
    }

    static bool droppedByServer(QLocalSocket& client) {
        return QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; },
                               10000);
    }
};

TEST_F(SingleInstanceTest, AShowLineIsAnswered) {
    QSignalSpy shown(instance.get(), &SingleInstance::showRequested);
    QLocalSocket& client = connectClient();
    client.write("show\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, 10000));
    EXPECT_EQ(client.readLine(), "shown\n");
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(droppedByServer(client));
    settle(0);
}

// More than a short line, or a line that is not "show", ends the conversation unanswered.
TEST_F(SingleInstanceTest, ALongOrWrongLineIsDropped) {
    QSignalSpy shown(instance.get(), &SingleInstance::showRequested);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"256 KB without a line break", QByteArray(256 * 1024, 's')},
        {"a long line", QByteArray(SingleInstance::kLineBytes + 10, 's') + "\n"},
        {"another line", "hide\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLocalSocket& client = connectClient();
        client.write(c.bytes);
        client.flush();
        EXPECT_TRUE(droppedByServer(client));
        EXPECT_FALSE(client.canReadLine());
        settle(0);
    }
    EXPECT_EQ(shown.size(), 0);
}

// A client that says nothing, or not all of its line, is dropped when its time is up.
TEST_F(SingleInstanceTest, ASilentClientIsDroppedAfterItsTime) {
    QLocalSocket& silent = connectClient();
    QLocalSocket& halfway = connectClient();
    halfway.write("sh");
    halfway.flush();
    settle(2);
    clock.advance(SingleInstance::kClientSeconds - 0.1);
    QTest::qWait(0);
    EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(halfway.state(), QLocalSocket::ConnectedState);
    clock.advance(0.1);
    EXPECT_TRUE(droppedByServer(silent));
    EXPECT_TRUE(droppedByServer(halfway));
    settle(0);
}

// Beyond the cap a connection is closed at once; the ones held run out their time, and then a
// launch is answered again.
TEST_F(SingleInstanceTest, ClientsAtOnceAreCapped) {
    for (int i = 0; i < SingleInstance::kMaxClients; ++i)
        connectClient();
    settle(SingleInstance::kMaxClients);
    std::vector<QLocalSocket*> extra;
    for (int i = 0; i < 4; ++i)
        extra.push_back(&connectClient());
    for (QLocalSocket* client : extra)
        EXPECT_TRUE(droppedByServer(*client));
    EXPECT_EQ(instance->clients(), SingleInstance::kMaxClients);

    clock.advance(SingleInstance::kClientSeconds);
    settle(0);
    QSignalSpy shown(instance.get(), &SingleInstance::showRequested);
    QLocalSocket& client = connectClient();
    client.write("show\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, 10000));
    EXPECT_EQ(shown.size(), 1);
}

// With no session runtime folder, a fallback folder that another user made first (or one of ours
// that others may write into) is not used: the program starts instead of asking whatever listens
// there to show itself.
TEST(RuntimeFolder, AFallbackThatIsNotPrivateIsNotUsed) {
    struct Case {
        const char* what;
        bool rootOnly;
        std::function<bool(const QString&)> make;
    };
    const Case cases[] = {
        {"ours, open to all", false, [](const QString& f) { return makeFolder(f, 0777); }},
        {"another user's", true,
         [](const QString& f) {
             return makeFolder(f, 0777) &&
                    ::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && geteuid() != 0)
            continue;
        const QTemporaryDir dir = makeTempDir();
        const QString temp = dir.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        const QString runtime = temp + "/runtime-tm-test";
        ASSERT_TRUE(c.make(runtime));

        // Someone else's socket, where the program would look for a running instance.
        const QString library = dir.filePath("data") + "/Tillowmere Native/library.json";
        const QByteArray digest =
            QCryptographicHash::hash(library.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
        QLocalServer theirs;
        ASSERT_TRUE(theirs.listen(runtime + "/tillowmere-" + QString::fromLatin1(digest)));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        env.remove("TM_TEST_RELAY_URL");
        env.insert("TMPDIR", temp);
        env.insert("USER", "tm-test");
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TM_APP_UNDER_TEST));
        ASSERT_TRUE(program.waitForStarted());
        // Started: the store has written its library (or the program ended, as it did when it
        // found the socket).
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(library) || program.state() == QProcess::NotRunning; },
            60000));
        EXPECT_EQ(program.state(), QProcess::Running);
        EXPECT_TRUE(QFile::exists(library));
        EXPECT_FALSE(theirs.hasPendingConnections());
        program.kill();
        program.waitForFinished();
    }
}

} // namespace
} // namespace tillow::test
