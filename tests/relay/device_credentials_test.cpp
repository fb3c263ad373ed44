#include "relay/device_credentials.h"

#include "model/basics.h"
#include "model/platform_nouns.h"
#include "relay/internet_client.h"
#include "relay_test_support.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrent>

#include <thread>

using namespace tillow;
using namespace std::chrono_literals;

namespace {

// The unlock notice with `status`, in this platform's words.
QString unlockMessage(const QString& status) {
    return QStringLiteral("Unlock your %1's %2 to connect. (%3)")
        .arg(platformNoun(PlatformNoun::Computer), platformNoun(PlatformNoun::Keychain), status);
}

} // namespace

namespace {

bool isToken(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    return form.match(text).hasMatch();
}

// Messages Qt and QtKeychain log while a test runs.
QStringList* logged = nullptr;
void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (logged)
        logged->append(message);
}

// Any readable file under `folder` that holds `secret` in plain text.
QStringList filesHolding(const QString& folder, const QString& secret) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.size() < (1 << 24) && file.open(QIODevice::ReadOnly) &&
            file.readAll().contains(secret.toUtf8()))
            found.append(file.fileName());
    }
    return found;
}

// secret-tool speaks to the same Secret Service, as any other program of the user would.
const QString kService = QStringLiteral("com.tillowmere.native.internet");

QString secretTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(5000))
        return QStringLiteral("(no secret-tool)");
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString itemOf(const QUuid& id) {
    return secretTool({QStringLiteral("lookup"), QStringLiteral("server"), kService,
                       QStringLiteral("user"), uuidText(id)});
}

bool secretServiceExpected() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
           qEnvironmentVariableIsEmpty("TM_EXPECT_NO_SECRET_SERVICE");
}

// A Secret Service secret: (session, parameters, value, content type).
struct ServiceSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& out, const ServiceSecret& secret) {
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ServiceSecret& secret) {
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(ServiceSecret)

namespace {

// The throw-away keyring's login collection, locked and opened again as a user would.
class LoginKeyring {
public:
    LoginKeyring() { qDBusRegisterMetaType<ServiceSecret>(); }

    bool lock() {
        const QDBusMessage reply =
            call(kPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                 {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLogin)})});
        return reply.type() == QDBusMessage::ReplyMessage && locked();
    }

    // gnome-keyring's own way to open a collection with its password, without a prompt.
    bool unlock(const QByteArray& password) {
        const QDBusMessage session = call(
            kPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
            {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
            return false;
        const ServiceSecret secret{session.arguments().at(1).value<QDBusObjectPath>(),
                                   {},
                                   password,
                                   QStringLiteral("text/plain")};
        const QDBusMessage reply =
            call(kPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                 QStringLiteral("UnlockWithMasterPassword"),
                 {QVariant::fromValue(QDBusObjectPath(kLogin)), QVariant::fromValue(secret)});
        return reply.type() == QDBusMessage::ReplyMessage && !locked();
    }

    bool locked() {
        const QDBusMessage reply =
            call(kLogin, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
        return reply.type() == QDBusMessage::ReplyMessage &&
               reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
    }

private:
    const QString kPath = QStringLiteral("/org/freedesktop/secrets");
    const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    }
};

} // namespace

TEST(EphemeralCredentials, TokensAreRandomStableAndForgotten) {
    DeviceCredentials credentials(true);
    EXPECT_TRUE(credentials.ephemeral());
    const QUuid one = newUuid(), two = newUuid();
    const QString first = credentials.token(one);
    EXPECT_TRUE(isToken(first)) << first.toStdString();
    EXPECT_EQ(credentials.token(one), first);
    const QString other = credentials.token(two);
    EXPECT_TRUE(isToken(other));
    EXPECT_NE(other, first);

    credentials.remove(one);
    const QString renewed = credentials.token(one);
    EXPECT_TRUE(isToken(renewed));
    EXPECT_NE(renewed, first);
    EXPECT_EQ(credentials.token(two), other);
    EXPECT_NO_THROW(credentials.remove(newUuid()));

    // Another object knows none of them.
    DeviceCredentials fresh(true);
    EXPECT_NE(fresh.token(two), other);
}

TEST(EphemeralCredentials, ConcurrentCallersForOneNewProfileGetOneToken) {
    DeviceCredentials credentials(true);
    const QUuid id = newUuid();
    std::vector<QFuture<QString>> futures;
    for (int i = 0; i < 16; ++i)
        futures.push_back(QtConcurrent::run([&] { return credentials.token(id); }));
    const QString first = futures.front().result();
    for (auto& future : futures)
        EXPECT_EQ(future.result(), first);
}

// Runs inside the test command's private D-Bus session with an unlocked gnome-keyring.
TEST(KeychainCredentials, SavedFoundAgainAndRemoved) {
    if (!secretServiceExpected())
        GTEST_SKIP() << "no private Secret Service session (run through scripts/with-keyring.sh)";
    QStringList messages;
    logged = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(collect);

    const QUuid id = newUuid();
    QString saved;
    {
        DeviceCredentials credentials;
        EXPECT_FALSE(credentials.ephemeral());
        saved = QtConcurrent::run([&] { return credentials.token(id); }).result();
        EXPECT_TRUE(isToken(saved));
    }
    EXPECT_EQ(itemOf(id), saved); // under the service and the upper-case id, exactly the text
    {
        DeviceCredentials again;
        EXPECT_EQ(again.token(id), saved);
        EXPECT_NE(again.token(newUuid()), saved);
        again.remove(id);
        EXPECT_NO_THROW(again.remove(newUuid()));
    }
    EXPECT_EQ(itemOf(id), QString());
    DeviceCredentials later;
    const QString renewed = later.token(id);
    EXPECT_TRUE(isToken(renewed));
    EXPECT_NE(renewed, saved);
    later.remove(id);

    // An item that is already there is used as it is, whatever its form.
    const QUuid stored = newUuid();
    secretTool({QStringLiteral("store"), QStringLiteral("--label=test"), QStringLiteral("server"),
                kService, QStringLiteral("user"), uuidText(stored), QStringLiteral("type"),
                QStringLiteral("plaintext")},
               "not-a-hex-token");
    EXPECT_EQ(later.token(stored), QStringLiteral("not-a-hex-token"));
    later.remove(stored);
    EXPECT_EQ(itemOf(stored), QString());

    qInstallMessageHandler(previous);
    logged = nullptr;
    for (const QString& message : messages) {
        EXPECT_FALSE(message.contains(saved));
        EXPECT_FALSE(message.contains(renewed));
    }
    // The keyring keeps its items encrypted; no file holds a token in plain text.
    EXPECT_EQ(filesHolding(QDir::homePath(), renewed), QStringList());
    EXPECT_EQ(filesHolding(QDir::homePath(), saved), QStringList());
}

// Registered as its own test with a session bus address that leads nowhere.
TEST(NoSecretService, UnlockMessageArrivesQuickly) {
    if (qEnvironmentVariableIsEmpty("TM_EXPECT_NO_SECRET_SERVICE"))
        GTEST_SKIP() << "runs only without a Secret Service (see tests/relay/CMakeLists.txt)";
    DeviceCredentials credentials;
    const QUuid id = newUuid();
    const QRegularExpression unlock(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(unlockMessage("STATUS"))
                                                .replace(QStringLiteral("STATUS"), R"(-?\d+)")));
    for (int attempt = 0; attempt < 2; ++attempt) { // nothing is remembered after a failure
        const auto start = std::chrono::steady_clock::now();
        try {
            QtConcurrent::run([&] { return credentials.token(id); }).result();
            FAIL() << "a token without a keychain";
        } catch (const InternetFailure& failure) {
            EXPECT_TRUE(unlock.match(failure.message()).hasMatch()) << failure.what();
            EXPECT_NE(failure.message(), unlockMessage("0"));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
    EXPECT_NO_THROW(credentials.remove(id));
}

// A keychain that never answers gives the unlock message at the limit instead of a hang.
TEST(NoSecretService, SilentKeychainHitsTheLimit) {
    if (qEnvironmentVariableIsEmpty("TM_EXPECT_SILENT_SECRET_SERVICE"))
        GTEST_SKIP() << "needs a session bus whose Secret Service never answers";
    DeviceCredentials credentials(false, 500ms);
    const auto start = std::chrono::steady_clock::now();
    try {
        credentials.token(newUuid());
        FAIL() << "a token without a keychain";
    } catch (const InternetFailure& failure) {
        EXPECT_EQ(failure.message(), unlockMessage("-1"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Registered as its own test in a keyring of its own, since it locks that keyring. A locked
// keyring hides its items; it must never pass for one without the item, or a new token would
// replace the profile's stored one (and its relay account) once the keyring opens again.
TEST(LockedKeyring, LockedIsToldApartFromMissing) {
    if (qEnvironmentVariableIsEmpty("TM_LOCKABLE_KEYRING"))
        GTEST_SKIP() << "runs only in a keyring of its own (see tests/relay/CMakeLists.txt)";
    const QUuid stored = newUuid();
    QString saved;
    {
        DeviceCredentials credentials;
        saved = credentials.token(stored);
    }
    LoginKeyring keyring;
    ASSERT_TRUE(keyring.lock());

    DeviceCredentials credentials;
    const QUuid fresh = newUuid();
    for (const QUuid& id :
         {stored, fresh}) // a hidden item, and one that a locked keyring can't take
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(test::failureOf([&] { credentials.token(id); }),
                      unlockMessage("4").toStdString());
    EXPECT_TRUE(keyring.locked());

    // Opened again: the stored token is still the one, and nothing was made meanwhile.
    ASSERT_TRUE(keyring.unlock("test"));
    EXPECT_EQ(credentials.token(stored), saved);
    EXPECT_EQ(itemOf(stored), saved);
    EXPECT_EQ(itemOf(fresh), QString());
    const QString made = credentials.token(fresh); // known absent now: made and saved
    EXPECT_TRUE(isToken(made));
    EXPECT_EQ(itemOf(fresh), made);
    credentials.remove(stored);
    credentials.remove(fresh);
}
