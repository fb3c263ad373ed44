// The test relay keeps the promises that the store and the relay integration test rely on.
#include "relay/test_relay.h"

#include "relay_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <set>

using namespace tillow;
using namespace tillow::test;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh fixture object, so a rename of a or b in one test never reaches the next.
// The client, the relay and the two tokens come from the base class.
class RelayTest : public RelayFixture {
protected:
    // Not const: tests change the name and avatar to publish an update, while the id stays the
    // same and keeps identifying the account.
    Profile a{QStringLiteral("Integration A"), Avatar::preset(QStringLiteral("human-1"), 0)};
    Profile b{QStringLiteral("Integration B"), Avatar::preset(QStringLiteral("human-3"), 2)};
};

} // namespace

// The steps share one relay and build on each other: each block starts from the accounts and
// connections the previous one left, so reordering them changes the expected counts.
TEST_F(RelayTest, CodesConnectionsMomentsUpdatesRemovalAndDeletion) {
    const InternetSnapshot as = client.registerProfile(a, tokenA);
    const InternetSnapshot bs = client.registerProfile(b, tokenB);
    EXPECT_EQ(as.profile.code.size(), 20);
    EXPECT_EQ(bs.profile.code.size(), 20);
    EXPECT_NE(as.profile.code, bs.profile.code);
    EXPECT_EQ(as.profile.name, a.name);

    EXPECT_EQ(failureOf([&] { client.connect(QStringLiteral("NOSUCHCODE"), tokenA); }),
              "No one has that invitation code.");
    EXPECT_EQ(failureOf([&] { client.connect(as.profile.code, tokenA); }),
              "That is your own invitation code.");

    // Only A acts here, yet the connection must show up on both sides: in A's answer at once and
    // in B's next sync.
    const InternetSnapshot joined = client.connect(bs.profile.code, tokenA);
    ASSERT_EQ(joined.connections.size(), 1);
    EXPECT_EQ(joined.connections[0].id, b.id);
    EXPECT_EQ(joined.profile.connections, QList<QUuid>{b.id});
    EXPECT_EQ(client.sync(tokenB).profile.connections, QList<QUuid>{a.id});

    // The sender is whoever the token belongs to; a repeated id is one moment.
    const QUuid momentID = newUuid();
    // Three sends make two moments: the first two share momentID and count once, the poke has an
    // id of its own.
    client.send(momentID, b.id, Gesture::hug, QStringLiteral("Hug!"), tokenA);
    client.send(momentID, b.id, Gesture::hug, QStringLiteral("Hug!"), tokenA);
    client.send(newUuid(), b.id, Gesture::poke, QString(), tokenA);
    // The inbox is in sending order, so index 0 is the hug and the poke comes second.
    const InternetSnapshot inbox = client.sync(tokenB);
    ASSERT_EQ(inbox.moments.size(), 2);
    EXPECT_EQ(inbox.moments[0].id, momentID);
    EXPECT_EQ(inbox.moments[0].sender, a.id);
    EXPECT_EQ(inbox.moments[0].recipient, b.id);
    EXPECT_EQ(inbox.moments[0].gesture, Gesture::hug);
    EXPECT_EQ(inbox.moments[0].text, QStringLiteral("Hug!"));
    EXPECT_TRUE(client.sync(tokenA).moments.isEmpty());

    // A stranger cannot drop moments on anyone.
    Profile c(QStringLiteral("C"), Avatar::preset(QStringLiteral("cat"), 0));
    // C is registered first so that the refusal is about the missing connection and not about an
    // unknown token.
    client.registerProfile(c, tokenOf('c'));
    EXPECT_EQ(
        failureOf([&] { client.send(newUuid(), b.id, Gesture::wave, QString(), tokenOf('c')); }),
        "You are not connected to that person.");

    a.avatar = Avatar::preset(QStringLiteral("dragon"), 1);
    a.name = QStringLiteral("Renamed A");
    client.update(a, tokenA);
    const InternetSnapshot seen = client.sync(tokenB);
    ASSERT_EQ(seen.connections.size(), 1);
    EXPECT_EQ(seen.connections[0].avatar, Avatar::preset(QStringLiteral("dragon"), 1));
    EXPECT_EQ(seen.connections[0].name, QStringLiteral("Renamed A"));

    // Removal by one side must clear both, so B is checked as well, in the list of people and in
    // the ids of its own profile.
    EXPECT_TRUE(client.disconnect(b.id, tokenA).connections.isEmpty());
    const InternetSnapshot alone = client.sync(tokenB);
    EXPECT_TRUE(alone.connections.isEmpty());
    EXPECT_TRUE(alone.profile.connections.isEmpty());

    // Connects again so that the deletion has a connection to take away from B.
    client.connect(bs.profile.code, tokenA);
    client.deleteAccount(tokenA);
    EXPECT_TRUE(client.sync(tokenB).connections.isEmpty());
    EXPECT_EQ(failureOf([&] { client.sync(tokenA); }), "Register this device first.");
    EXPECT_NO_THROW(client.deleteAccount(tokenA)); // {"deleted":false}
    // A, B and C registered and A is gone, which leaves two; the repeated deletion must not take
    // another.
    EXPECT_EQ(relay.accountCount(), 2u);
}

TEST_F(RelayTest, RegistrationKeepsTheCodeAndCodesAreUnique) {
    const QString first = client.registerProfile(a, tokenA).profile.code;
    a.name = QStringLiteral("Again");
    EXPECT_EQ(client.registerProfile(a, tokenA).profile.code, first);
    // One profile, one account.
    EXPECT_EQ(failureOf([&] { client.registerProfile(a, tokenB); }),
              "That profile belongs to another device.");

    // Starts with the code of a, so 40 further registrations give 41 entries; a repeated code
    // would collapse in the set and lower the count.
    std::set<QString> codes{first};
    for (int i = 0; i < 40; ++i) {
        Profile p(QStringLiteral("P"), Avatar::preset(QStringLiteral("fox"), 0));
        codes.insert(client.registerProfile(p, QStringLiteral("token-%1").arg(i)).profile.code);
    }
    EXPECT_EQ(codes.size(), 41u);
}

TEST_F(RelayTest, InjectedDelaysAndStatuses) {
    client.registerProfile(a, tokenA);
    // The method stays empty and so matches any; only the path selects the sync request.
    ScriptedReply busy;
    busy.path = "v1/sync";
    busy.status = 503;
    busy.body = R"({"error":"Busy."})";
    relay.script(busy);
    EXPECT_EQ(failureOf([&] { client.sync(tokenA); }), "Busy.");

    // The scripted reply was used up by the sync above, so this one gets the relay's own answer,
    // merely later. The bound is 10 ms below the delay to leave room for timer rounding.
    relay.setDelay(300ms);
    const auto start = std::chrono::steady_clock::now();
    client.sync(tokenA);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
}

TEST(TestRelayLife, StopsByItselfWhenIdle) {
    TestRelay::Options options;
    // The lifetime keeps its default of ten minutes, so a return from wait() within two seconds
    // can only come from the idle limit.
    options.idleLimit = 300ms;
    TestRelay relay(options);
    EXPECT_TRUE(relay.running());
    const auto start = std::chrono::steady_clock::now();
    relay.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(relay.running());
}

TEST(TestRelayServer, PrintsItsUrlServesAndEndsWithStandardInput) {
    dropProxies();
    QProcess server;
    server.start(QStringLiteral(TM_TEST_RELAY_SERVER), {QStringLiteral("--revisions")});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(server.waitForReadyRead(5000));
    const QString url = QString::fromUtf8(server.readLine()).trimmed();
    ASSERT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("/functions/v1/relay")));

    InternetClient client{QUrl(url)};
    Profile p(QStringLiteral("P"), Avatar::preset(QStringLiteral("panda"), 0));
    EXPECT_EQ(client.registerProfile(p, tokenOf('f')).profile.code.size(), 20);

    // Closing the pipe ends the server's read loop, which sets its ending flag; the main loop
    // polls that every 50 ms, then stops the relay and returns 0.
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(5000));
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_FALSE(server.readAllStandardOutput().contains("ffff"));
}
