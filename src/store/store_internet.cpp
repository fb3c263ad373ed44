// Relay branches of the store's operations. In local mode none of them is reached.
//
// Every task here is a coroutine that starts on the main thread and suspends only while a
// blocking credentials or client call runs on the thread pool. The jobs capture shared_ptrs of
// the client and the credentials and values, never the store, so a store that goes away while
// a job runs is not touched when it ends; the coroutine checks its QPointer after every await.
#include "store/store.h"

#include "model/text.h"
#include "relay/device_credentials.h"
#include "relay/internet_client.h"
#include "store/resume_later.h"

#include <QCoroTimer>
#include <QException>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <type_traits>

namespace tillow {

namespace {

using namespace std::chrono_literals;

// The sentence a failed relay step shows: the relay's or libcurl's own words.
QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const InternetFailure& e) {
        return e.message();
    } catch (const QUnhandledException& e) {
        if (e.exception())
            return failureText(e.exception());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("An unexpected error occurred.");
}

// libcurl's texts end without a full stop ("Couldn't connect to server"); one is added where
// another sentence follows.
QString asSentence(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || QStringLiteral(".!?\u2026").contains(trimmed.back()))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

// What a blocking step gave: its value, or the sentence that says why it failed. Steps catch
// their own exceptions on the pool thread, so no exception crosses a suspension point.
template <typename T> struct Outcome {
    std::optional<T> value;
    QString error;
};

struct Done {};

// Relay and keychain calls hold their thread for up to 45 s, so they get threads of their own:
// on the global pool they would keep Qt's raster engine, which borrows that pool for large
// fills, waiting, and the application would wait for them when it quits. Never destroyed, so
// quitting does not wait for a long poll in flight.
QThreadPool* relayPool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return pool;
}

// Runs `step` on the relay threads; awaiting it always resumes from the event loop, so an
// action's task never ends inside the call that started it. The step captures values and
// shared_ptrs only.
template <typename Step> auto offMain(Step step) {
    using Result = std::invoke_result_t<Step>;
    using Value = std::conditional_t<std::is_void_v<Result>, Done, Result>;
    return resumeLater(QtConcurrent::run(relayPool(), [step = std::move(step)]() -> Outcome<Value> {
        try {
            if constexpr (std::is_void_v<Result>) {
                step();
                return {Done{}, {}};
            } else {
                return {step(), {}};
            }
        } catch (...) {
            return {std::nullopt, failureText(std::current_exception())};
        }
    }));
}

ResumeLater<Outcome<QString>> tokenJob(std::shared_ptr<Credentials> credentials, QUuid profile) {
    return offMain([credentials, profile] { return credentials->token(profile); });
}

} // namespace

void Store::setSending(bool sending) {
    sending_ = sending;
    emit sendingChanged();
}

void Store::setConnecting(bool connecting) {
    connecting_ = connecting;
    emit connectingChanged();
}

// --- loop and pass ----------------------------------------------------------------------------

std::chrono::milliseconds Store::internetPause() const {
    return relay_ && relay_->usesLongPolling() ? longPollPause_ : pollPause_;
}

void Store::setInternetPauses(std::chrono::milliseconds withLongPolling,
                              std::chrono::milliseconds without) {
    longPollPause_ = withLongPolling;
    pollPause_ = without;
}

void Store::startInternet() {
    if (localMode() || internetStarted_)
        return;
    internetStarted_ = true;
    internetLoop();
}

QCoro::Task<> Store::internetLoop() {
    const QPointer<Store> self(this);
    // A failed pass is retried after the same pause; there is no back-off. The loop ends with
    // the store rather than idling on for the rest of the process.
    while (self) {
        co_await self->refreshInternet();
        if (!self)
            break;
        // The pause is cut short when the store goes, so that its loop ends at once.
        QTimer pause;
        pause.setSingleShot(true);
        QObject::connect(self.data(), &QObject::destroyed, &pause, [&pause] { pause.start(0); });
        pause.start(self->internetPause());
        co_await pause;
    }
}

void Store::requestRefresh() {
    if (localMode())
        return;
    // The pass starts once the operation that asked for it has finished, on the saved state.
    [](QPointer<Store> store) -> QCoro::Task<> {
        co_await QCoro::sleepFor(0ms);
        if (store)
            co_await store->refreshInternet();
    }(this);
}

QCoro::Task<> Store::refreshInternet() {
    if (localMode() || refreshBusy_)
        co_return;
    const QPointer<Store> self(this);
    refreshBusy_ = true;
    const Profile record = me();
    const QUuid passID = record.id;
    const int passRevision = profileRevision_;
    const std::shared_ptr<RelayClient> client = relay_;

    // Each step is awaited off the main thread; after each, the store may be gone or showing
    // another profile.
    auto tokenStep = tokenJob(credentials_, passID);
    const Outcome<QString> token = co_await tokenStep;
    if (!self)
        co_return;
    Outcome<InternetSnapshot> answer{std::nullopt, token.error};
    if (token.value) {
        const QString bearer = *token.value;
        if (registeredProfile_ == passID) {
            auto step = offMain([client, bearer] { return client->sync(bearer); });
            answer = co_await step;
            if (!self)
                co_return;
        } else {
            auto step = offMain(
                [client, record, bearer] { return client->registerProfile(record, bearer); });
            answer = co_await step;
            if (!self)
                co_return;
            if (answer.value && me().id != passID) {
                refreshBusy_ = false;
                co_return;
            }
            if (answer.value)
                registeredProfile_ = passID;
        }
        if (answer.value && uploadedRevision_ != passRevision) {
            // What goes up is the record as it was when the pass began; later edits count a
            // revision of their own and go up with the next pass.
            auto step =
                offMain([client, record, bearer] { return client->update(record, bearer); });
            answer = co_await step;
            if (!self)
                co_return;
            if (answer.value && me().id == passID)
                uploadedRevision_ = passRevision;
        }
    }
    if (me().id == passID) {
        if (answer.value) {
            // A pass that brings nothing new leaves the file and the desktop alone.
            merge(*answer.value, profileRevision_ != passRevision, true);
            setRemoteReady(true);
            setConnectionStatus(QStringLiteral("Online"));
        } else {
            setConnectionStatus(QStringLiteral("Offline \u00B7 retrying"));
            if (!remoteReady_)
                setNotice(QStringLiteral("Could not connect to the internet service. ") +
                          answer.error);
        }
    }
    refreshBusy_ = false;
}

void Store::applyInternet(const InternetSnapshot& snapshot, bool preserveDraft) {
    merge(snapshot, preserveDraft, false);
}

namespace {

// Equal values that the library file writes alike: a date of -0 is written apart from 0.
bool sameBytes(Date a, Date b) {
    return a == b && std::signbit(a.sinceReference) == std::signbit(b.sinceReference);
}

bool sameBytes(const Profile& a, const Profile& b) {
    return a == b && sameBytes(a.stateUntil, b.stateUntil);
}

bool sameBytes(const Moment& a, const Moment& b) {
    return a == b && sameBytes(a.date, b.date);
}

template <typename T> bool sameBytes(const QList<T>& a, const QList<T>& b) {
    return a.size() == b.size() &&
           std::equal(a.cbegin(), a.cend(), b.cbegin(),
                      [](const T& x, const T& y) { return sameBytes(x, y); });
}

} // namespace

void Store::merge(const InternetSnapshot& snapshot, bool preserveDraft, bool onlyWhenChanged) {
    // A local library has no relay side to take a snapshot from.
    if (localMode())
        return;
    const QUuid ownID = me().id;
    if (snapshot.profile.id != ownID)
        return;
    const auto stored = std::find_if(data_.profiles.begin(), data_.profiles.end(),
                                     [&](const Profile& p) { return p.id == ownID; });
    if (stored == data_.profiles.end())
        return;
    const qsizetype index = stored - data_.profiles.begin();

    Profile own = snapshot.profile;
    if (preserveDraft) {
        own = *stored;
        own.code = snapshot.profile.code;
        own.connections = snapshot.profile.connections;
    }
    const QString key = uuidText(ownID);
    std::optional<QUuid> selected = data_.selected;
    const bool selectionListed =
        selected && std::any_of(snapshot.connections.cbegin(), snapshot.connections.cend(),
                                [&](const Profile& p) { return p.id == *selected; });
    if (!selectionListed) {
        if (snapshot.connections.isEmpty())
            selected.reset();
        else
            selected = snapshot.connections.first().id;
    }
    if (onlyWhenChanged && sameBytes(*stored, own) && selected == data_.selected &&
        data_.internetPeople && data_.internetPeople->contains(key) &&
        sameBytes(data_.internetPeople->value(key), snapshot.connections) &&
        momentsUnchanged(ownID, snapshot.moments))
        return;

    changeData([&](Archive& data) {
        data.profiles[index] = own;
        if (!data.internetPeople)
            data.internetPeople.emplace();
        data.internetPeople->insert(key, snapshot.connections);
        data.moments.removeIf([&](const Moment& m) { return m.recipient == ownID; });
        data.moments.append(snapshot.moments);
        data.selected = selected;
    });
    save();
}

bool Store::momentsUnchanged(const QUuid& ownID, const QList<Moment>& incoming) const {
    // The merge keeps the moments to others in their order and puts `incoming` after them: the
    // list stays as it is only when the owner's moments are already its tail, as `incoming`.
    const qsizetype kept = data_.moments.size() - incoming.size();
    if (kept < 0)
        return false;
    for (qsizetype i = 0; i < kept; ++i) {
        if (data_.moments[i].recipient == ownID)
            return false;
    }
    for (qsizetype i = 0; i < incoming.size(); ++i) {
        if (incoming[i].recipient != ownID || !sameBytes(data_.moments[kept + i], incoming[i]))
            return false;
    }
    return true;
}

// --- actions ----------------------------------------------------------------------------------

void Store::connectInternet(const QString& code) {
    if (localMode() || connecting_)
        return;
    setConnecting(true);
    connectTask(code, me().id);
}

QCoro::Task<> Store::connectTask(QString code, QUuid asking) {
    const QPointer<Store> self(this);
    if (!remoteReady_) {
        setNotice(QStringLiteral("Wait for the app to connect, then try the code again."));
        setConnecting(false);
        co_return;
    }
    const int revision = profileRevision_;
    const std::shared_ptr<RelayClient> client = relay_;
    auto tokenStep = tokenJob(credentials_, asking);
    const Outcome<QString> token = co_await tokenStep;
    if (!self)
        co_return;
    Outcome<InternetSnapshot> answer{std::nullopt, token.error};
    if (token.value) {
        const QString bearer = *token.value;
        auto step = offMain([client, code, bearer] { return client->connect(code, bearer); });
        answer = co_await step;
        if (!self)
            co_return;
    }
    if (!answer.value) {
        setNotice(answer.error);
    } else if (me().id == asking) {
        applyInternet(*answer.value, profileRevision_ != revision);
        ++joinedCount_;
        emit joinedCountChanged();
        setNotice(QStringLiteral("Connected over the internet. Send a little hello."));
    }
    setConnecting(false);
}

void Store::sendInternet(Gesture gesture, const QString& text) {
    if (localMode() || sending_)
        return;
    const auto friendProfile = person();
    if (!friendProfile) {
        setNotice(QStringLiteral("Connect with your friend's internet code first."));
        return;
    }
    const Profile owner = me();
    if (owner.paused || friendProfile->paused) {
        setNotice(QStringLiteral("Sharing is paused for one of you."));
        return;
    }
    QString body = trimmedText(text);
    if (body.isEmpty())
        body = message(gesture);
    body = graphemePrefix(body, 120);

    // A send that was not confirmed goes again under the same moment id, so the relay keeps
    // one moment however often the user retries it.
    const QString signature = uuidText(owner.id) + QLatin1Char('|') + uuidText(friendProfile->id) +
                              QLatin1Char('|') + rawValue(gesture) + QLatin1Char('|') + body;
    QUuid id;
    if (signature == retryMessageSignature_ && retryMessageID_)
        id = *retryMessageID_;
    else
        id = newUuid();
    retryMessageSignature_ = signature;
    retryMessageID_ = id;

    setSending(true);
    sendTask(id, owner.id, *friendProfile, gesture, body);
}

QCoro::Task<> Store::sendTask(QUuid id, QUuid sender, Profile friendProfile, Gesture gesture,
                              QString text) {
    const QPointer<Store> self(this);
    const std::shared_ptr<RelayClient> client = relay_;
    const QUuid recipient = friendProfile.id;
    auto tokenStep = tokenJob(credentials_, sender);
    const Outcome<QString> token = co_await tokenStep;
    if (!self)
        co_return;
    Outcome<Done> sent{std::nullopt, token.error};
    if (token.value) {
        const QString bearer = *token.value;
        auto step = offMain([client, id, recipient, gesture, text, bearer] {
            client->send(id, recipient, gesture, text, bearer);
        });
        sent = co_await step;
        if (!self)
            co_return;
    }
    const bool senderActive = me().id == sender;
    if (sent.value) {
        retryMessageID_.reset();
        retryMessageSignature_.clear();
        if (senderActive) {
            ++sentCount_;
            emit sentCountChanged();
            showOwnGesture(gesture, text);
            setNotice(QStringLiteral("Sent to ") + friendProfile.name +
                      QStringLiteral(". Your character greets them on their screen."));
        }
    } else if (senderActive) {
        setNotice(QStringLiteral("Not confirmed sent. ") + asSentence(sent.error) +
                  QStringLiteral(" Try again to retry this same moment."));
    }
    setSending(false);
}

void Store::disconnectInternet(const QUuid& friendID) {
    if (localMode())
        return;
    disconnectTask(friendID, me().id);
}

QCoro::Task<> Store::disconnectTask(QUuid friendID, QUuid asking) {
    const QPointer<Store> self(this);
    const int revision = profileRevision_;
    const std::shared_ptr<RelayClient> client = relay_;
    auto tokenStep = tokenJob(credentials_, asking);
    const Outcome<QString> token = co_await tokenStep;
    if (!self)
        co_return;
    Outcome<InternetSnapshot> answer{std::nullopt, token.error};
    if (token.value) {
        const QString bearer = *token.value;
        auto step =
            offMain([client, friendID, bearer] { return client->disconnect(friendID, bearer); });
        answer = co_await step;
        if (!self)
            co_return;
    }
    if (!answer.value) {
        setNotice(answer.error);
    } else if (me().id == asking) {
        applyInternet(*answer.value, profileRevision_ != revision);
        setNotice(QStringLiteral("Connection removed for both of you."));
    }
}

void Store::deleteInternetProfile() {
    if (localMode())
        return;
    deleteTask(me().id);
}

QCoro::Task<> Store::deleteTask(QUuid target) {
    const QPointer<Store> self(this);
    const std::shared_ptr<RelayClient> client = relay_;
    const std::shared_ptr<Credentials> credentials = credentials_;
    auto tokenStep = tokenJob(credentials, target);
    const Outcome<QString> token = co_await tokenStep;
    if (!self)
        co_return;
    Outcome<Done> deleted{std::nullopt, token.error};
    if (token.value) {
        const QString bearer = *token.value;
        auto step = offMain([client, bearer] { client->deleteAccount(bearer); });
        deleted = co_await step;
    }
    if (!deleted.value) {
        if (self)
            setNotice(QStringLiteral("Profile was not deleted. ") + deleted.error);
        co_return;
    }
    // The account is gone on the relay: its token goes too, even if the store went meanwhile.
    auto forget = offMain([credentials, target] { credentials->remove(target); });
    co_await forget;
    if (!self)
        co_return;
    removeLocalProfile(target);
    setNotice(QStringLiteral("Internet profile and its exchanges deleted."));
}

} // namespace tillow
