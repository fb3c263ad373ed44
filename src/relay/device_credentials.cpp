#include "relay/device_credentials.h"

#include "model/basics.h"
#include "model/platform_nouns.h"
#include "relay/internet_client.h"

#include <qt6keychain/keychain.h>

#ifdef TM_SECRET_SERVICE
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#endif
#include <QObject>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QThread>

#include <array>
#include <condition_variable>
#include <functional>

namespace tillow {

namespace {

const QString kService = QStringLiteral("com.tillowmere.native.internet");
// The status reported when the keychain gave no answer within the limit.
constexpr int kNoAnswer = -1;

struct Outcome {
    int status = kNoAnswer; // QKeychain::Error, or kNoAnswer
    QByteArray data;
};

// Every keychain job of the process runs on this one thread: QtKeychain queues its jobs on an
// executor that lives on the thread of the first job, so that thread must outlive every later
// job. It is never stopped; the process ends it.
class KeychainThread {
public:
    static KeychainThread& instance() {
        static KeychainThread* shared = new KeychainThread;
        return *shared;
    }

    // Runs one job and waits for its end, at most `limit`. A job that overruns keeps running on
    // the keychain thread and its late answer is dropped, so `make` must own what it uses.
    Outcome run(std::function<QKeychain::Job*(QObject* parent)> make,
                std::chrono::milliseconds limit) {
        return await(
            [this, make = std::move(make)](std::function<void(Outcome)> finish) {
                QKeychain::Job* job = make(context_);
                job->setAutoDelete(true);
                job->setInsecureFallback(false); // never a plain-text file
                QObject::connect(
                    job, &QKeychain::Job::finished, context_, [finish](QKeychain::Job* finished) {
                        Outcome outcome;
                        outcome.status = int(finished->error());
                        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                            outcome.data = read->binaryData();
                        finish(outcome);
                    });
                job->start();
            },
            limit);
    }

    // Runs blocking work on the keychain thread, behind any job still running there.
    Outcome call(std::function<Outcome()> work, std::chrono::milliseconds limit) {
        return await(
            [work = std::move(work)](std::function<void(Outcome)> finish) { finish(work()); },
            limit);
    }

private:
    // Starts `begin` on the keychain thread and waits, at most `limit`, for it to call `finish`.
    Outcome await(std::function<void(std::function<void(Outcome)> finish)> begin,
                  std::chrono::milliseconds limit) {
        struct Shared {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            Outcome outcome;
        };
        auto shared = std::make_shared<Shared>();
        QMetaObject::invokeMethod(
            context_,
            [begin = std::move(begin), shared] {
                begin([shared](Outcome outcome) {
                    std::lock_guard hold(shared->mutex);
                    shared->outcome = std::move(outcome);
                    shared->finished = true;
                    shared->done.notify_all();
                });
            },
            Qt::QueuedConnection);
        std::unique_lock hold(shared->mutex);
        if (!shared->done.wait_for(hold, limit, [&] { return shared->finished; }))
            return Outcome{};
        return shared->outcome;
    }

    KeychainThread() {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("keychain"));
        context_ = new QObject;
        context_->moveToThread(thread_);
        thread_->start();
    }

    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;
};

#ifdef TM_SECRET_SERVICE
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretService = QStringLiteral("org.freedesktop.Secret.Service");

// QtKeychain reads the item of a locked keyring as missing, and a new token saved then would
// replace the stored one once the keyring opens. Only the Secret Service itself tells the two
// apart. NoError: no such item, locked or not, and the collection a new one goes to is open.
// Runs on the keychain thread.
Outcome confirmAbsent(const QString& account, std::chrono::milliseconds limit) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {QKeychain::NoBackendAvailable, {}};
    const int timeout = int(limit.count());
    const auto ask = [&](const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, timeout);
    };

    QDBusArgument attributes;
    attributes.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    for (const auto& [key, value] : {std::pair{QStringLiteral("server"), kService},
                                     std::pair{QStringLiteral("user"), account}}) {
        attributes.beginMapEntry();
        attributes << key << value;
        attributes.endMapEntry();
    }
    attributes.endMap();
    const QDBusMessage found = ask(kSecretsPath, kSecretService, QStringLiteral("SearchItems"),
                                   {QVariant::fromValue(attributes)});
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return {QKeychain::NoBackendAvailable, {}};
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
    if (!locked.isEmpty())
        return {QKeychain::AccessDenied, {}};
    if (!unlocked.isEmpty()) // there after all: not a case for a new token
        return {QKeychain::OtherError, {}};

    const QDBusMessage alias =
        ask(kSecretsPath, kSecretService, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        return {QKeychain::NoBackendAvailable, {}};
    const QString collection = alias.arguments().at(0).value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == QLatin1String("/"))
        return {QKeychain::NoError, {}}; // saving makes the collection
    const QDBusMessage state =
        ask(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
        return {QKeychain::NoBackendAvailable, {}};
    if (state.arguments().at(0).value<QDBusVariant>().variant().toBool())
        return {QKeychain::AccessDenied, {}};
    return {QKeychain::NoError, {}};
}
#endif

InternetFailure unlockFailure(int status) {
    return InternetFailure(QStringLiteral("Unlock your %1's %2 to connect. (%3)")
                               .arg(platformNoun(PlatformNoun::Computer),
                                    platformNoun(PlatformNoun::Keychain), QString::number(status)));
}

} // namespace

DeviceCredentials::DeviceCredentials(bool ephemeral, std::chrono::milliseconds keychainLimit)
    : ephemeral_(ephemeral)
    , keychainLimit_(keychainLimit) {}

DeviceCredentials::~DeviceCredentials() = default;

QString DeviceCredentials::token(const QUuid& profileID) {
    std::lock_guard turn(turn_);
    if (auto found = memory_.constFind(profileID); found != memory_.constEnd())
        return *found;

    const QString account = uuidText(profileID);
    if (!ephemeral_) {
        const Outcome read = KeychainThread::instance().run(
            [account](QObject* parent) {
                auto* job = new QKeychain::ReadPasswordJob(kService, parent);
                job->setKey(account);
                return job;
            },
            keychainLimit_);
        if (read.status == QKeychain::NoError) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(read.data);
            if (utf8.hasError())
                throw unlockFailure(0);
            memory_.insert(profileID, text);
            return text;
        }
        if (read.status != QKeychain::EntryNotFound)
            throw unlockFailure(read.status);
#ifdef TM_SECRET_SERVICE
        // A token is made only for an item known to be absent.
        const auto limit = keychainLimit_;
        const Outcome absent = KeychainThread::instance().call(
            [account, limit] { return confirmAbsent(account, limit); }, keychainLimit_);
        if (absent.status != QKeychain::NoError)
            throw unlockFailure(absent.status);
#endif
    }

    std::array<quint32, 8> words;
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    const QString token = QString::fromLatin1(bytes.toHex());

    if (!ephemeral_) {
        const Outcome written = KeychainThread::instance().run(
            [account, token](QObject* parent) {
                auto* job = new QKeychain::WritePasswordJob(kService, parent);
                job->setKey(account);
                job->setTextData(token);
                return job;
            },
            keychainLimit_);
        if (written.status != QKeychain::NoError)
            throw InternetFailure(
                QStringLiteral("Could not save your private device credential. (") +
                QString::number(written.status) + QLatin1Char(')'));
    }
    memory_.insert(profileID, token);
    return token;
}

void DeviceCredentials::remove(const QUuid& profileID) {
    std::lock_guard turn(turn_);
    memory_.remove(profileID);
    if (ephemeral_)
        return;
    const QString account = uuidText(profileID);
    KeychainThread::instance().run(
        [account](QObject* parent) {
            auto* job = new QKeychain::DeletePasswordJob(kService, parent);
            job->setKey(account);
            return job;
        },
        keychainLimit_);
}

} // namespace tillow
