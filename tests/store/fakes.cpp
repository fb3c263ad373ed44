/*
 * Keeps time and relay accounts in memory, so that tests decide when delayed work runs and how
 * relay calls end. The clock sorts delayed steps by due time and runs them inside advance, with
 * its lock released. Each relay operation takes the relay's one lock, passes through enter, which
 * may wait or throw, and only then looks up accounts, because a wait lets other threads change
 * them. Answers are copied out while the lock is still held.
 */
#include "store/fakes.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tillow::test {

Date FakeClock::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

// Moves the time forwards or back without running anything. Steps it jumps past stay queued until
// the next advance.
void FakeClock::set(Date date) {
    std::lock_guard guard(lock_);
    now_ = date;
}

// The delay counts from the clock's present time. A null guard looks the same as a destroyed one,
// so such a step is taken off the queue without running.
void FakeClock::after(double seconds, QObject* guard, std::function<void()> work) {
    std::lock_guard held(lock_);
    steps_.emplace(now_.adding(seconds), Step{QPointer<QObject>(guard), std::move(work)});
}

void FakeClock::advance(double seconds) {
    std::unique_lock held(lock_);
    const Date end = now_.adding(seconds);
    // Steps due "at" the end, reached by another sum of the same steps, run too.
    while (!steps_.empty() && steps_.begin()->first.sinceReference <= end.sinceReference + 1e-6) {
        // Taken out of the map before the lock is dropped, so the step stays alive and cannot run
        // twice while other calls change the queue.
        auto step = steps_.extract(steps_.begin());
        // A step that set has already jumped past must not pull the time back.
        now_ = std::max(now_, step.key());
        // The work may call now or after, which take this same non-recursive lock. A step it adds
        // also runs in this advance if due by the end: with advance(10), work that repeats every 4
        // seconds runs at 4 and 8 and leaves 12 waiting.
        held.unlock();
        if (step.mapped().guard)
            step.mapped().work();
        held.lock();
    }
    // The time may already be beyond the end, by the tolerance above or because the work moved the
    // clock.
    now_ = std::max(now_, end);
}

std::size_t FakeClock::waiting() const {
    std::lock_guard held(lock_);
    return steps_.size();
}

FakeRelay::FakeRelay(std::shared_ptr<const Clock> clock, bool longPolling)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , longPolling_(longPolling) {}

// The caller must hold the lock and look up accounts only afterwards. A held call enters calls_
// once it is released, and a call that then fails is recorded as well.
void FakeRelay::enter(std::unique_lock<std::mutex>& hold, const QString& operation) {
    if (held_.contains(operation)) {
        ++waiting_[operation];
        // Waiting gives up the lock, so release and other operations can proceed. The condition is
        // checked on each wake, so an operation held again before this thread runs goes on
        // waiting.
        released_.wait(hold, [&] { return !held_.contains(operation); });
        --waiting_[operation];
    }
    calls_.append(operation);
    const auto failure = failures_.find(operation);
    if (failure != failures_.end()) {
        // Copied first, since erasing destroys the stored text. The erase makes one failNext fail
        // one call.
        const QString message = failure->second;
        failures_.erase(failure);
        throw InternetFailure(message);
    }
}

// The reference points into the map and is good only while the lock is held and the account
// exists.
FakeRelay::Account& FakeRelay::accountOf(const QString& token) {
    const auto found = accounts_.find(token);
    if (found == accounts_.end())
        throw InternetFailure(QStringLiteral("Register this device first."));
    return found->second;
}

FakeRelay::Account* FakeRelay::byProfile(const QUuid& id) {
    for (auto& [token, account] : accounts_) {
        if (account.profile.id == id)
            return &account;
    }
    return nullptr;
}

const FakeRelay::Account* FakeRelay::byProfile(const QUuid& id) const {
    return const_cast<FakeRelay*>(this)->byProfile(id);
}

// The code and connections come from the account and replace whatever the device uploaded in its
// profile.
Profile FakeRelay::published(const Account& account) const {
    Profile profile = account.profile;
    profile.code = account.code;
    profile.connections = account.connections;
    return profile;
}

InternetSnapshot FakeRelay::snapshot(const Account& account) const {
    QList<Profile> connections;
    for (const QUuid& id : account.connections) {
        if (const Account* other = byProfile(id))
            connections.append(published(*other));
    }
    return InternetSnapshot(published(account), connections, account.moments);
}

QString FakeRelay::newCode() const {
    // 32 characters, to match bounded(32), which yields 0 to 31. They are capitals and digits, so
    // the upper-casing in connect can match them.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (;;) {
        QString code;
        for (int i = 0; i < 20; ++i)
            code.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]));
        if (std::none_of(accounts_.cbegin(), accounts_.cend(),
                         [&](const auto& item) { return item.second.code == code; }))
            return code;
    }
}

InternetSnapshot FakeRelay::registerProfile(const Profile& profile, const QString& token) {
    std::unique_lock hold(lock_);
    enter(hold, QStringLiteral("register"));
    auto found = accounts_.find(token);
    if (found == accounts_.end()) {
        if (byProfile(profile.id))
            throw InternetFailure(QStringLiteral("That profile belongs to another device."));
        Account account{profile, newCode(), {}, {}};
        found = accounts_.emplace(token, std::move(account)).first;
        return snapshot(found->second);
    }
    if (found->second.profile.id != profile.id)
        throw InternetFailure(QStringLiteral("That profile belongs to another device."));
    // Registering again with the same token replaces the profile but keeps the code, connections
    // and moments.
    found->second.profile = profile;
    return snapshot(found->second);
}

InternetSnapshot FakeRelay::sync(const QString& token) {
    std::unique_lock hold(lock_);
    enter(hold, QStringLiteral("sync"));
    return snapshot(accountOf(token));
}

InternetSnapshot FakeRelay::update(const Profile& profile, const QString& token) {
    std::unique_lock hold(lock_);
    enter(hold, QStringLiteral("update"));
    Account& account = accountOf(token);
    // Connections and moments refer to people by profile id, so an upload may not change it.
    if (account.profile.id != profile.id)
        throw InternetFailure(QStringLiteral("That profile belongs to another device."));
    account.profile = profile;
    return snapshot(account);
}

InternetSnapshot FakeRelay::connect(const QString& code, const QString& token) {
    std::unique_lock hold(lock_);
    enter(hold, QStringLiteral("connect"));
    Account& account = accountOf(token);
    const QString wanted = code.trimmed().toUpper();
    Account* other = nullptr;
    for (auto& [otherToken, candidate] : accounts_) {
        if (candidate.code == wanted)
            other = &candidate;
    }
    if (!other)
        throw InternetFailure(QStringLiteral("No one has that invitation code."));
    if (other == &account)
        throw InternetFailure(QStringLiteral("That is your own invitation code."));
    if (!account.connections.contains(other->profile.id))
        account.connections.append(other->profile.id);
    if (!other->connections.contains(account.profile.id))
        other->connections.append(account.profile.id);
    return snapshot(account);
}

void FakeRelay::send(const QUuid& id, const QUuid& recipient, Gesture gesture, const QString& text,
                     const QString& token) {
    std::unique_lock hold(lock_);
    enter(hold, QStringLiteral("send"));
    Account& account = accountOf(token);
    Account* to = byProfile(recipient);
    if (!to || !account.connections.contains(recipient))
        throw InternetFailure(QStringLiteral("You are not connected to that person."));
    if (std::any_of(to->moments.cbegin(), to->moments.cend(),
                    [&](const Moment& m) { return m.id == id; }))
        return; // a retry of a moment the relay has
    Moment moment;
    moment.id = id;
    moment.sender = account.profile.id;
    moment.recipient = recipient;
    moment.gesture = gesture;
    moment.text = text;
    moment.date = clock_->now();
    to->moments.append(moment);
}

InternetSnapshot FakeRelay::disconnect(const QUuid& friendID, const QString& token) {
    std::unique_lock hold(lock_);
    enter(hold, QStringLiteral("disconnect"));
    Account& account = accountOf(token);
    account.connections.removeAll(friendID);
    if (Account* other = byProfile(friendID))
        other->connections.removeAll(account.profile.id);
    return snapshot(account);
}

void FakeRelay::deleteAccount(const QString& token) {
    std::unique_lock hold(lock_);
    enter(hold, QStringLiteral("delete"));
    const auto found = accounts_.find(token);
    // An unknown token counts as already deleted, so a repeated delete succeeds quietly.
    if (found == accounts_.end())
        return;
    // Copied before the erase destroys the account it comes from.
    const QUuid id = found->second.profile.id;
    accounts_.erase(found);
    for (auto& [otherToken, account] : accounts_)
        account.connections.removeAll(id);
}

void FakeRelay::failNext(const QString& operation, const QString& message) {
    std::lock_guard guard(lock_);
    // Failures for one operation add up, each used by one call.
    failures_.emplace(operation, message);
}

void FakeRelay::hold(const QString& operation) {
    std::lock_guard guard(lock_);
    held_.insert(operation);
}

void FakeRelay::release() {
    {
        std::lock_guard guard(lock_);
        held_.clear();
    }
    released_.notify_all();
}

int FakeRelay::waiting(const QString& operation) const {
    std::lock_guard guard(lock_);
    return waiting_.value(operation);
}

QStringList FakeRelay::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

void FakeRelay::clearCalls() {
    std::lock_guard guard(lock_);
    calls_.clear();
}

QString FakeRelay::codeOf(const QUuid& profileID) const {
    std::lock_guard guard(lock_);
    const Account* account = byProfile(profileID);
    return account ? account->code : QString();
}

QList<Moment> FakeRelay::momentsFor(const QUuid& profileID) const {
    std::lock_guard guard(lock_);
    const Account* account = byProfile(profileID);
    return account ? account->moments : QList<Moment>();
}

int FakeRelay::accountCount() const {
    std::lock_guard guard(lock_);
    return int(accounts_.size());
}

} // namespace tillow::test
