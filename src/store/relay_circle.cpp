// The relay circle: the blocking steps off the main thread (one "token, then request" helper),
// the loop and its pauses on the store's clock, a pass, the merge, and the action tasks.
#include "store/relay_circle.h"

#include "model/text.h"
#include "relay/internet_client.h"
#include "store/resume_later.h"
#include "store/store.h"
#include "store/store_texts.h"

#include <QCoroTimer>
#include <QException>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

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
    return storeText(StoreText::UnexpectedError);
}

// libcurl's texts end without a full stop ("Couldn't connect to server"); one is added where
// another sentence follows.
QString asSentence(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || QStringLiteral(".!?\u2026").contains(trimmed.back()))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

struct Done {};

// What a relay step gave: its value, or the sentence that says why it failed, and the token it
// went with. Steps catch their own exceptions on the pool thread, so no exception crosses a
// suspension point.
template <typename T> struct Reply {
    std::optional<T> value;
    QString error;
    QString bearer;
};

// Relay and keychain calls hold their thread for up to 45 s, so they get threads of their own:
// on the global pool they would keep Qt's raster engine, which borrows that pool for large
// fills, waiting, and the application would wait for them when it quits. Never destroyed, so
// quitting does not wait for a long poll in flight.
} // namespace

QThreadPool* relayPool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return pool;
}

namespace {

template <typename R> using ValueOf = std::conditional_t<std::is_void_v<R>, Done, R>;
template <typename Request>
using RequestValue = ValueOf<std::invoke_result_t<Request, RelayClient&, const QString&>>;

// Runs `step` on the relay threads; awaiting it always resumes from the event loop, so an
// action's task never ends inside the call that started it. The step captures values and
// shared_ptrs only.
template <typename Step> auto offMain(Step step) {
    using Value = ValueOf<std::invoke_result_t<Step>>;
    return resumeLater(QtConcurrent::run(relayPool(), [step = std::move(step)]() -> Reply<Value> {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Step>>) {
                step();
                return {Done{}, {}, {}};
            } else {
                return {step(), {}, {}};
            }
        } catch (...) {
            return {std::nullopt, failureText(std::current_exception()), {}};
        }
    }));
}

// Token, then request: the profile's device token from the credentials, then
// `request(client, bearer)`, both off the main thread. The request is not made when `guard`
// went while the token was fetched.
template <typename Request>
auto authorised(std::shared_ptr<Credentials> credentials, std::shared_ptr<RelayClient> client,
                QUuid profile, QPointer<Store> guard, Request request)
    -> QCoro::Task<Reply<RequestValue<Request>>> {
    using Value = RequestValue<Request>;
    auto tokenStep = offMain([credentials, profile] { return credentials->token(profile); });
    const Reply<QString> token = co_await tokenStep;
    if (!token.value || !guard)
        co_return Reply<Value>{std::nullopt, token.error, {}};
    const QString bearer = *token.value;
    auto step = offMain([client, bearer, request] { return request(*client, bearer); });
    Reply<Value> reply = co_await step;
    reply.bearer = bearer;
    co_return reply;
}

// Waits `seconds` on the store's clock, or until the store goes (then from the event loop), so
// that a loop whose store is gone ends at once.
class Pause {
public:
    Pause(Clock& clock, double seconds, QObject* store)
        : clock_(clock)
        , seconds_(seconds)
        , store_(store) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // The first of the two ends the wait; the other then finds it over.
        auto* waiter = new QObject;
        const auto over = std::make_shared<bool>(false);
        const auto resume = [waiter, waiting, over] {
            if (std::exchange(*over, true))
                return;
            waiter->deleteLater();
            waiting.resume();
        };
        const auto later = [waiter, resume] {
            QMetaObject::invokeMethod(waiter, resume, Qt::QueuedConnection);
        };
        QObject::connect(store_, &QObject::destroyed, waiter, later);
        clock_.after(seconds_, waiter, later);
    }
    void await_resume() const noexcept {}

private:
    Clock& clock_;
    double seconds_;
    QObject* store_;
};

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

QList<Profile> RelayCircle::peopleOf(const Archive& library, const Profile& owner) const {
    if (!library.internetPeople)
        return {};
    return library.internetPeople->value(uuidText(owner.id));
}

// --- loop and pass ----------------------------------------------------------------------------

std::chrono::milliseconds RelayCircle::pause() const {
    return store_.relay_->usesLongPolling() ? longPollPause_ : pollPause_;
}

void RelayCircle::setPauses(std::chrono::milliseconds withLongPolling,
                            std::chrono::milliseconds without) {
    longPollPause_ = withLongPolling;
    pollPause_ = without;
}

void RelayCircle::profileChanged() {
    registeredProfile_.reset();
    uploadedRevision_ = -1;
}

void RelayCircle::start() {
    if (started_)
        return;
    started_ = true;
    loop();
}

QCoro::Task<> RelayCircle::loop() {
    const QPointer<Store> self(&store_);
    // A failed pass is retried after the same pause; there is no back-off. The loop ends with
    // the store rather than idling on for the rest of the process.
    while (self) {
        co_await refresh();
        if (!self)
            break;
        // The pause is cut short when the store goes, so that its loop ends at once.
        const double seconds = std::chrono::duration<double>(this->pause()).count();
        co_await Pause(*store_.clock_, seconds, self.data());
    }
}

void RelayCircle::requestRefresh() {
    // The pass starts once the operation that asked for it has finished, on the saved state.
    [](QPointer<Store> store) -> QCoro::Task<> {
        co_await QCoro::sleepFor(0ms);
        if (store)
            co_await store->refreshInternet();
    }(&store_);
}

QCoro::Task<> RelayCircle::refresh() {
    if (busy_)
        co_return;
    const QPointer<Store> self(&store_);
    busy_ = true;
    const Profile record = store_.me();
    const QUuid passID = record.id;
    const int passRevision = store_.profileRevision_;
    const std::shared_ptr<RelayClient> client = store_.relay_;

    // Each step is awaited off the main thread; after each, the store may be gone or showing
    // another profile.
    const bool registered = registeredProfile_ == passID;
    auto call = authorised(store_.credentials_, client, passID, self,
                           [registered, record](RelayClient& relay, const QString& bearer) {
                               return registered ? relay.sync(bearer)
                                                 : relay.registerProfile(record, bearer);
                           });
    Reply<InternetSnapshot> answer = co_await call;
    if (!self)
        co_return;
    if (!registered && answer.value) {
        if (store_.me().id != passID) {
            busy_ = false;
            co_return;
        }
        registeredProfile_ = passID;
    }
    if (answer.value && uploadedRevision_ != passRevision) {
        // What goes up is the record as it was when the pass began; later edits count a
        // revision of their own and go up with the next pass.
        const QString bearer = answer.bearer;
        auto step = offMain([client, record, bearer] { return client->update(record, bearer); });
        answer = co_await step;
        if (!self)
            co_return;
        if (answer.value && store_.me().id == passID)
            uploadedRevision_ = passRevision;
    }
    if (store_.me().id == passID) {
        if (answer.value) {
            // A pass that brings nothing new leaves the file and the desktop alone.
            merge(*answer.value, store_.profileRevision_ != passRevision, true);
            store_.view_->setRemoteReady(true);
            store_.view_->setConnection(ViewState::Connection::Online);
        } else {
            store_.view_->setConnection(ViewState::Connection::Offline);
            if (!store_.remoteReady())
                store_.setNotice(storeText(StoreText::RelayUnreachable, {answer.error}));
        }
    }
    busy_ = false;
}

void RelayCircle::merge(const InternetSnapshot& snapshot, bool preserveDraft,
                        bool onlyWhenChanged) {
    const Archive& data = store_.data_;
    const QUuid ownID = store_.me().id;
    if (snapshot.profile.id != ownID)
        return;
    const auto stored = std::find_if(data.profiles.cbegin(), data.profiles.cend(),
                                     [&](const Profile& p) { return p.id == ownID; });
    if (stored == data.profiles.cend())
        return;
    const qsizetype index = stored - data.profiles.cbegin();

    Profile own = snapshot.profile;
    if (preserveDraft) {
        own = *stored;
        own.code = snapshot.profile.code;
        own.connections = snapshot.profile.connections;
    }
    const QString key = uuidText(ownID);
    std::optional<QUuid> selected = data.selected;
    const bool selectionListed =
        selected && std::any_of(snapshot.connections.cbegin(), snapshot.connections.cend(),
                                [&](const Profile& p) { return p.id == *selected; });
    if (!selectionListed) {
        if (snapshot.connections.isEmpty())
            selected.reset();
        else
            selected = snapshot.connections.first().id;
    }
    if (onlyWhenChanged && sameBytes(*stored, own) && selected == data.selected &&
        data.internetPeople && data.internetPeople->contains(key) &&
        sameBytes(data.internetPeople->value(key), snapshot.connections) &&
        momentsUnchanged(ownID, snapshot.moments))
        return;

    store_.changeData([&](Archive& edited) {
        edited.profiles[index] = own;
        if (!edited.internetPeople)
            edited.internetPeople.emplace();
        edited.internetPeople->insert(key, snapshot.connections);
        edited.moments.removeIf([&](const Moment& m) { return m.recipient == ownID; });
        edited.moments.append(snapshot.moments);
        edited.selected = selected;
    });
    store_.save();
}

bool RelayCircle::momentsUnchanged(const QUuid& ownID, const QList<Moment>& incoming) const {
    // The merge keeps the moments to others in their order and puts `incoming` after them: the
    // list stays as it is only when the owner's moments are already its tail, as `incoming`.
    const QList<Moment>& moments = store_.data_.moments;
    const qsizetype kept = moments.size() - incoming.size();
    if (kept < 0)
        return false;
    for (qsizetype i = 0; i < kept; ++i) {
        if (moments[i].recipient == ownID)
            return false;
    }
    for (qsizetype i = 0; i < incoming.size(); ++i) {
        if (incoming[i].recipient != ownID || !sameBytes(moments[kept + i], incoming[i]))
            return false;
    }
    return true;
}

// --- actions ----------------------------------------------------------------------------------

bool RelayCircle::connect(const QString& code) {
    if (store_.connecting())
        return false;
    store_.view_->setConnecting(true);
    connectTask(code, store_.me().id);
    return false;
}

QCoro::Task<> RelayCircle::connectTask(QString code, QUuid asking) {
    const QPointer<Store> self(&store_);
    if (!store_.remoteReady()) {
        store_.setNotice(storeText(StoreText::WaitForConnection));
        store_.view_->setConnecting(false);
        co_return;
    }
    const int revision = store_.profileRevision_;
    auto call = authorised(
        store_.credentials_, store_.relay_, asking, self,
        [code](RelayClient& relay, const QString& bearer) { return relay.connect(code, bearer); });
    const Reply<InternetSnapshot> answer = co_await call;
    if (!self)
        co_return;
    if (!answer.value) {
        store_.setNotice(answer.error);
    } else if (store_.me().id == asking) {
        merge(*answer.value, store_.profileRevision_ != revision, false);
        store_.announceJoined();
        store_.setNotice(storeText(StoreText::RelayConnected));
    }
    store_.view_->setConnecting(false);
}

bool RelayCircle::send(Gesture gesture, const QString& text) {
    if (store_.sending())
        return false;
    const auto out =
        store_.outgoing(gesture, text, StoreText::RelayNoFriend, StoreText::RelayPaused);
    if (!out)
        return false;
    // A send that was not confirmed goes again under the same moment id, so the relay keeps
    // one moment however often the user retries it.
    const QString signature = uuidText(out->owner.id) + QLatin1Char('|') +
                              uuidText(out->recipient.id) + QLatin1Char('|') + rawValue(gesture) +
                              QLatin1Char('|') + out->body;
    QUuid id;
    if (signature == retryMessageSignature_ && retryMessageID_)
        id = *retryMessageID_;
    else
        id = newUuid();
    retryMessageSignature_ = signature;
    retryMessageID_ = id;

    store_.view_->setSending(true);
    sendTask(id, out->owner.id, out->recipient, gesture, out->body);
    return false;
}

QCoro::Task<> RelayCircle::sendTask(QUuid id, QUuid sender, Profile recipient, Gesture gesture,
                                    QString text) {
    const QPointer<Store> self(&store_);
    const QUuid to = recipient.id;
    auto call = authorised(store_.credentials_, store_.relay_, sender, self,
                           [id, to, gesture, text](RelayClient& relay, const QString& bearer) {
                               relay.send(id, to, gesture, text, bearer);
                           });
    const Reply<Done> sent = co_await call;
    if (!self)
        co_return;
    const bool senderActive = store_.me().id == sender;
    if (sent.value) {
        retryMessageID_.reset();
        retryMessageSignature_.clear();
        if (senderActive) {
            store_.announceSent();
            store_.showOwnGesture(gesture, text);
            store_.setNotice(storeText(StoreText::Sent, {recipient.name}));
        }
    } else if (senderActive) {
        store_.setNotice(storeText(StoreText::SendNotConfirmed, {asSentence(sent.error)}));
    }
    store_.view_->setSending(false);
}

void RelayCircle::disconnect(const QUuid& friendID) {
    disconnectTask(friendID, store_.me().id);
}

QCoro::Task<> RelayCircle::disconnectTask(QUuid friendID, QUuid asking) {
    const QPointer<Store> self(&store_);
    const int revision = store_.profileRevision_;
    auto call = authorised(store_.credentials_, store_.relay_, asking, self,
                           [friendID](RelayClient& relay, const QString& bearer) {
                               return relay.disconnect(friendID, bearer);
                           });
    const Reply<InternetSnapshot> answer = co_await call;
    if (!self)
        co_return;
    if (!answer.value) {
        store_.setNotice(answer.error);
    } else if (store_.me().id == asking) {
        merge(*answer.value, store_.profileRevision_ != revision, false);
        store_.setNotice(storeText(StoreText::ConnectionRemoved));
    }
}

void RelayCircle::deleteProfile() {
    deleteTask(store_.me().id);
}

QCoro::Task<> RelayCircle::deleteTask(QUuid target) {
    const QPointer<Store> self(&store_);
    const std::shared_ptr<Credentials> credentials = store_.credentials_;
    auto call =
        authorised(credentials, store_.relay_, target, self,
                   [](RelayClient& relay, const QString& bearer) { relay.deleteAccount(bearer); });
    const Reply<Done> deleted = co_await call;
    if (!deleted.value) {
        if (self)
            store_.setNotice(storeText(StoreText::DeleteFailed, {deleted.error}));
        co_return;
    }
    // The account is gone on the relay: its token goes too, even if the store went meanwhile.
    auto forget = offMain([credentials, target] { credentials->remove(target); });
    co_await forget;
    if (!self)
        co_return;
    store_.removeLocalProfile(target);
    store_.setNotice(storeText(StoreText::RelayProfileDeleted));
}

} // namespace tillow
