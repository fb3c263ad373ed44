#include "relay/device_credentials.h"

#include "model/basics.h"
#include "relay/internet_client.h"

#include <qt6keychain/keychain.h>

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
        struct Shared {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            Outcome outcome;
        };
        auto shared = std::make_shared<Shared>();
        QMetaObject::invokeMethod(
            context_,
            [this, make = std::move(make), shared] {
                QKeychain::Job* job = make(context_);
                job->setAutoDelete(true);
                job->setInsecureFallback(false); // never a plain-text file
                QObject::connect(
                    job, &QKeychain::Job::finished, context_, [shared](QKeychain::Job* finished) {
                        std::lock_guard hold(shared->mutex);
                        shared->outcome.status = int(finished->error());
                        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                            shared->outcome.data = read->binaryData();
                        shared->finished = true;
                        shared->done.notify_all();
                    });
                job->start();
            },
            Qt::QueuedConnection);
        std::unique_lock hold(shared->mutex);
        if (!shared->done.wait_for(hold, limit, [&] { return shared->finished; }))
            return Outcome{};
        return shared->outcome;
    }

private:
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

InternetFailure unlockFailure(int status) {
    return InternetFailure(QStringLiteral("Unlock your Mac's keychain to connect. (") +
                           QString::number(status) + QLatin1Char(')'));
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
