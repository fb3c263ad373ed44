/*
 * Runs the built program as a child process in its internet-test mode, once against a loopback
 * relay and once against a port where nothing answers. The relay has to be up first, since the
 * address handed to the program is the first line the relay prints. Exit code, output and
 * leftovers in a private temporary folder are then checked.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kPass =
    "PASS: two independent native clients sent all 11 Studio gestures over HTTP; sender-avatar "
    "playback reached the recipient\u2019s actual desktop stage, both characters stayed visible "
    "and correctly assigned, avatar updates and private playback passed, and test profiles were "
    "removed.\n";

QProcessEnvironment privateEnvironment(const QString& tmp) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp);
    // A proxy inherited from the caller's environment could catch the loopback requests and answer
    // in place of the relay or the closed port.
    for (const char* proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        env.remove(proxy);
    return env;
}

// A port on 127.0.0.1 that was free a moment ago and that nobody listens on.
quint16 unusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose, and getsockname() reads the choice back. The socket never
    // listens, so a later connection is refused. If socket() or bind() fails the port stays 0,
    // which the caller asserts against.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(InternetTestMode, PassesAgainstTheTestRelayAndRemovesBothAccounts) {
    // The size counts bytes: the curly apostrophe takes three in UTF-8.
    EXPECT_EQ(kPass.size(), 278); // the 277-byte line and its line feed

    QProcess relay;
    // 240 seconds outlast the waits for the address (10) and for the program (180), so the relay
    // does not run out of time first.
    relay.start(QStringLiteral(TM_TEST_RELAY_SERVER), {"--max-seconds", "240"});
    ASSERT_TRUE(relay.waitForStarted());
    ASSERT_TRUE(relay.waitForReadyRead(10000));
    const QString base = QString::fromUtf8(relay.readLine()).trimmed();
    ASSERT_TRUE(base.startsWith("http://127.0.0.1:")) << base.toStdString();

    auto tmp = tillow::test::makeTempDir();
    QProcess test;
    test.setProcessEnvironment(privateEnvironment(tmp.path()));
    test.start(QStringLiteral(TM_PROGRAM), {"--internet-test", base});
    ASSERT_TRUE(test.waitForFinished(180000));
    EXPECT_EQ(test.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardError().toStdString();
    EXPECT_EQ(test.readAllStandardOutput(), kPass);
    EXPECT_TRUE(QDir(tmp.path()).entryList({"tm-internet-test-*"}, QDir::AllEntries).isEmpty());

    relay.closeWriteChannel(); // the relay ends when its input closes
    ASSERT_TRUE(relay.waitForFinished(10000));
    // readLine() took the address earlier, so only the relay's closing line is left here.
    EXPECT_EQ(relay.readAllStandardOutput().trimmed(), QByteArray("accounts 0"));
}

TEST(InternetTestMode, UnreachableRelayFailsRegistration) {
    const quint16 port = unusedPort();
    ASSERT_NE(port, 0);

    auto tmp = tillow::test::makeTempDir();
    QProcess test;
    test.setProcessEnvironment(privateEnvironment(tmp.path()));
    QElapsedTimer clock;
    clock.start();
    test.start(QStringLiteral(TM_PROGRAM),
               {"--internet-test", QString("http://127.0.0.1:%1/functions/v1/relay").arg(port)});
    ASSERT_TRUE(test.waitForFinished(90000));
    // The wait above is twice this limit, so a run that is merely slow still ends and shows its
    // messages.
    EXPECT_LT(clock.elapsed(), 45000);
    EXPECT_EQ(test.exitCode(), 1);
    const QString err = QString::fromUtf8(test.readAllStandardError());
    EXPECT_TRUE(err.startsWith("INTERNET TEST ERROR: Registration failed: Could not connect to the "
                               "internet service. "))
        << err.toStdString();
    // The first message follows "failed: ", so this match needs a second failure joined on with a
    // slash.
    EXPECT_TRUE(err.contains(" / Could not connect to the internet service. "))
        << err.toStdString();
    EXPECT_TRUE(err.endsWith('\n'));
    EXPECT_TRUE(test.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QDir(tmp.path()).entryList({"tm-internet-test-*"}, QDir::AllEntries).isEmpty());
}
