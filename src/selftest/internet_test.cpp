/*
 * Runs two stores with separate files against one relay and checks what each sees of the other.
 * The steps build on each other: both register, A connects with B's code, A sends each gesture
 * except idle and B plays it on a desktop stage, then come the avatar change, private playback and
 * removal of the accounts. B learns of A's actions through its own refreshInternet calls, so these
 * precede the checks on B. The first expectation that does not hold throws and ends the run.
 */
#include "model/avatar.h"
#include "relay/device_credentials.h"
#include "relay/internet_client.h"
#include "selftest/modes.h"
#include "stage/desktop_stage.h"
#include "store/store.h"
#include "store/store_probe.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QSet>
#include <QtConcurrent>

#include <chrono>
#include <cstdio>
#include <functional>

namespace tillow {

namespace {

using namespace std::chrono_literals;

// A check of the relay road that did not hold; the run ends without its PASS line.
struct AssertionFailure : std::runtime_error {
    explicit AssertionFailure(const std::string& what)
        : std::runtime_error("assertion failed: " + what) {}
};

// Throws instead of aborting, so the locals of the coroutine are still destroyed and the temporary
// folder is removed; it also works in builds where assert is compiled out.
void expect(bool condition, const char* what) {
    if (!condition)
        throw AssertionFailure(what);
}

// Up to 1200 looks, 25 ms apart (30 s); the stores' tasks run during the pauses.
QCoro::Task<> waitUntil(std::function<bool()> condition) {
    // Running out of looks is not reported: the coroutine simply returns, so callers test the
    // outcome themselves afterwards. The condition is taken by value and lives in the coroutine
    // frame across the pauses.
    for (int i = 0; i < 1200 && !condition(); ++i)
        co_await QCoro::sleepFor(25ms);
}

// The folder goes with the test, however it ends.
struct FolderGuard {
    QString path;
    ~FolderGuard() { QDir(path).removeRecursively(); }
};

QCoro::Task<QString> tokenOf(Store& store) {
    // The pointer and the id are fetched here, before the job starts, so the worker thread uses
    // only the credentials and not the store. The store must outlive the job, which the co_await
    // below ensures for a caller that keeps it alive.
    Credentials* credentials = &StoreProbe(store).credentials();
    const QUuid id = store.me().id;
    // Named futures, not temporaries, in co_await: GCC 12 destroys some temporaries of a
    // suspended full-expression twice.
    QFuture<QString> job = QtConcurrent::run([credentials, id] { return credentials->token(id); });
    QString token = co_await job;
    co_return token;
}

} // namespace

QCoro::Task<> internetSelfTest(QUrl base) {
    // Declared before the stores, hence destroyed after them, so the folder is removed once they
    // are gone. The fresh UUID keeps simultaneous runs apart.
    const FolderGuard folder{QDir::tempPath() + QStringLiteral("/tm-internet-test-") +
                             uuidText(newUuid())};
    Store a(QDir(folder.path).filePath(QStringLiteral("a.json")), base);
    Store b(QDir(folder.path).filePath(QStringLiteral("b.json")), base);

    a.update([](Profile& p) { p.name = QStringLiteral("Integration A"); });
    b.update([](Profile& p) {
        p.name = QStringLiteral("Integration B");
        p.avatar = Avatar::preset(QStringLiteral("human-3"), 2);
    });

    // Registration: the first pass of each, which ends online or, when the relay cannot be
    // reached, offline (there is no loop here to try again meanwhile).
    const auto passed = [](const Store& store) {
        // A pass has ended once the store is ready or its status has moved on from the connecting
        // text, so being offline ends the wait as well. The comparison depends on the exact
        // wording, ellipsis included.
        return store.remoteReady() ||
               store.connectionStatus() != QStringLiteral("Connecting\u2026");
    };
    co_await waitUntil([&] { return passed(a) && passed(b); });
    co_await a.refreshInternet();
    co_await b.refreshInternet();
    if (!a.remoteReady() || !b.remoteReady())
        throw InternetFailure(QStringLiteral("Registration failed: ") + a.notice() +
                              QStringLiteral(" / ") + b.notice());

    // Invitation.
    expect(a.me().code.size() == 20 && b.me().code.size() == 20,
           "invitation codes of 20 characters");
    expect(a.me().code != b.me().code, "different invitation codes");
    a.connect(b.me().code);
    // The wait can end without a connection; the expectation after it decides.
    co_await waitUntil([&] { return !a.connecting(); });
    expect(a.people().size() == 1 && a.people().first().id == b.me().id,
           "A sees B after connecting");
    co_await b.refreshInternet();
    expect(b.people().size() == 1, "B sees A after connecting");

    // Desktop stages.
    DesktopStage stageA;
    DesktopStage stageB;
    stageA.sync(a.me(), a.person(), Date::now());
    stageB.sync(b.me(), b.person(), Date::now());
    std::optional<DesktopEvent> lastA;
    // The null arguments remove every receiver of this signal, leaving the test's handler as the
    // only one. A lambda without a context object is called directly in the emitting thread, so
    // the stage has played by the time the emit returns.
    QObject::disconnect(&a, &Store::companionEvent, nullptr, nullptr);
    QObject::connect(&a, &Store::companionEvent, [&](const DesktopEvent& e) {
        lastA = e;
        stageA.play(e, a.me(), Date::now());
    });
    QObject::disconnect(&b, &Store::companionEvent, nullptr, nullptr);
    QObject::connect(&b, &Store::companionEvent,
                     [&](const DesktopEvent& e) { stageB.play(e, b.me(), Date::now()); });

    for (Gesture g : allGestures()) {
        if (g == Gesture::idle)
            continue;
        // Taken before sending, because the check is for a rise of exactly one per gesture, not
        // for a total.
        const int sent = a.sentCount();
        a.performGesture(g);
        co_await waitUntil([&] { return !a.sending(); });
        expect(a.sentCount() == sent + 1, "a confirmed send raises the sent count");
        expect(lastA && lastA->profileID == a.me().id && lastA->avatar == a.me().avatar &&
                   lastA->lane == DesktopLane::own,
               "the sender's own character performs");

        co_await b.refreshInternet();
        std::optional<Moment> received;
        for (const Moment& m : b.incoming())
            if (m.gesture == g) {
                // A copy, so the moment can still be used after the loop over the incoming list.
                received = m;
                break;
            }
        expect(received.has_value(), "the moment reaches the recipient");
        // The actors are read right after this call with no wait between, so the event has to
        // reach stageB while receive() runs.
        b.receive(*received);
        const auto friendActor = stageB.actor(DesktopLane::friend_);
        const auto ownActor = stageB.actor(DesktopLane::own);
        expect(friendActor && friendActor->profileID == a.me().id &&
                   friendActor->avatar == a.me().avatar && friendActor->gesture == g,
               "the sender's character performs on the recipient's friend lane");
        expect(ownActor && ownActor->profileID == b.me().id && ownActor->avatar == b.me().avatar &&
                   ownActor->gesture == Gesture::idle,
               "the recipient's own character stays idle");
    }

    // Delivery summary.
    co_await b.refreshInternet();
    // The two counts work together: eleven moments with one gesture repeated would give a list of
    // 11 but a set of 10. Another gesture in allGestures() would need both numbers and the PASS
    // text changed.
    QSet<Gesture> gestures;
    for (const Moment& m : b.incoming())
        gestures.insert(m.gesture);
    expect(b.incoming().size() == 11 && gestures.size() == 11, "eleven different moments arrived");
    expect(!b.people().isEmpty() && b.people().first().name == QStringLiteral("Integration A"),
           "B sees A's name");

    // Avatar update.
    a.update([](Profile& p) { p.avatar = Avatar::preset(QStringLiteral("dragon"), 1); });
    // Lets a refresh already under way end before asking for another. A then goes before B, since
    // B can see the new avatar only once the relay has it.
    co_await waitUntil([&] { return !StoreProbe(a).refreshBusy(); });
    co_await a.refreshInternet();
    co_await b.refreshInternet();
    expect(!b.people().isEmpty() &&
               b.people().first().avatar == Avatar::preset(QStringLiteral("dragon"), 1),
           "B sees A's new avatar");

    // Private playback.
    QString rememberedText;
    // Replaces the handler that fed stageB: from here on only the text of the event matters.
    QObject::disconnect(&b, &Store::companionEvent, nullptr, nullptr);
    QObject::connect(&b, &Store::companionEvent,
                     [&](const DesktopEvent& e) { rememberedText = e.text; });
    b.update([](Profile& p) { p.privatePreview = true; });
    // Guards the first() below, which must not be called on an empty list.
    expect(!b.incoming().isEmpty(), "B has a moment to replay");
    b.receive(b.incoming().first());
    expect(rememberedText == QStringLiteral("A little moment for you"), "private playback text");
    co_await b.refreshInternet();

    // Clean-up on the relay.
    InternetClient* clientA = StoreProbe(a).internet();
    expect(clientA != nullptr, "store A has a relay client");
    const QString tokenA = co_await tokenOf(a);
    const QUuid idB = b.me().id;
    // A alone removes the connection, and B's refresh then shows that it is gone on both sides.
    // This has to come before the accounts are deleted, as it uses A's token and B must still be
    // able to ask the relay.
    QFuture<void> removal =
        QtConcurrent::run([clientA, idB, tokenA] { clientA->disconnect(idB, tokenA); });
    co_await removal;
    co_await b.refreshInternet();
    expect(b.people().isEmpty() && b.incoming().isEmpty(), "the removed connection is gone for B");
    QFuture<void> deletionA =
        QtConcurrent::run([clientA, tokenA] { clientA->deleteAccount(tokenA); });
    co_await deletionA;
    InternetClient* clientB = StoreProbe(b).internet();
    expect(clientB != nullptr, "store B has a relay client");
    const QString tokenB = co_await tokenOf(b);
    QFuture<void> deletionB =
        QtConcurrent::run([clientB, tokenB] { clientB->deleteAccount(tokenB); });
    co_await deletionB;

    // Reached only when every expectation above has held, so the line can serve as the sign of
    // success.
    std::fputs("PASS: two independent native clients sent all 11 Studio gestures over HTTP; "
               "sender-avatar playback reached the recipient\u2019s actual desktop stage, both "
               "characters stayed visible and correctly assigned, avatar updates and private "
               "playback passed, and test profiles were removed.\n",
               stdout);
    // Output to a pipe or file is buffered, so the line is pushed out at once.
    std::fflush(stdout);
}

} // namespace tillow
