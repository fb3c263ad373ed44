#pragma once

#include "relay/device_credentials.h"
#include "relay/relay_test_support.h"
#include "relay/test_relay.h"
#include "store/fakes.h"
#include "store_fixture.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <string>

namespace tillow::test {

using namespace std::chrono_literals;

// Runs the event loop until `task` has finished; false after `limit`.
template <typename T> bool finish(QCoro::Task<T>& task, int limit = 10000) {
    return QTest::qWaitFor([&] { return task.isReady(); }, limit);
}

inline Json bodyOf(const RecordedRequest& request) {
    return Json::parse(request.body);
}

// Moments have no equality of their own; their ids tell them apart here.
inline QList<QUuid> idsOf(const QList<Moment>& moments) {
    QList<QUuid> ids;
    for (const Moment& m : moments)
        ids.append(m.id);
    return ids;
}

// Stores in relay mode on an in-process test relay, their library files in one temporary
// folder. `store` (the fixture's) is the first one, opened by `open`.
class InternetTest : public StoreTest {
protected:
    static void SetUpTestSuite() { dropProxies(); }

    TestRelay relay;
    // The relay stores' clock: their loops pause until the test moves it.
    std::shared_ptr<FakeClock> fakeClock = std::make_shared<FakeClock>();

    // The stores' clients close their kept-alive connections before the relay stops, so that
    // it need not wait them out.
    void TearDown() override { store.reset(); }

    Store& openRelay(const std::optional<Archive>& library = std::nullopt) {
        clock = fakeClock;
        Store& s = open(library, urlOf(relay));
        clock.reset();
        StoreProbe(s).setInternetPauses(20ms, 20ms);
        return s;
    }

    // A further store on a file of its own, e.g. a friend on another computer.
    std::unique_ptr<Store> another(const QString& name) {
        const QString file = dir.path() + "/" + name + ".json";
        StoreServices services = Store::servicesFor(file, urlOf(relay));
        services.clock = fakeClock;
        auto s = std::make_unique<Store>(file, std::move(services));
        s->update([&](Profile& p) { p.name = name; });
        StoreProbe(*s).setInternetPauses(20ms, 20ms);
        return s;
    }

    // One whole pass of its own, after any pass under way.
    static void pass(Store& s) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !StoreProbe(s).refreshBusy(); }, 10000));
        auto task = s.refreshInternet();
        ASSERT_TRUE(finish(task)) << "the pass did not end";
    }

    // A pass that succeeds; the first registers and uploads.
    static void makeReady(Store& s) {
        pass(s);
        ASSERT_TRUE(s.remoteReady()) << s.notice().toStdString();
    }

    // Both stores ready and connected on the relay, each seeing the other.
    void connectBoth(Store& a, Store& b) {
        makeReady(a);
        makeReady(b);
        a.connect(b.me().code);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a.connecting(); }, 10000));
        ASSERT_EQ(a.people().size(), 1) << a.notice().toStdString();
        pass(b);
        ASSERT_EQ(b.people().size(), 1);
    }

    // The relay answers the next matching request with `status` (and `body`), after `delay`.
    void fail(const std::string& method, const std::string& path, int status,
              const std::string& body = {}, std::chrono::milliseconds delay = 0ms) {
        ScriptedReply reply;
        reply.method = method;
        reply.path = path;
        reply.status = status;
        reply.body = body;
        reply.delay = delay;
        relay.script(reply);
    }

    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& r : relay.requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }

    // Waits until the relay has seen `count` requests in all.
    bool relayHasSeen(std::size_t count) const {
        return QTest::qWaitFor([&] { return relay.requests().size() >= count; }, 10000);
    }

    std::vector<std::string> paths() const {
        std::vector<std::string> list;
        for (const RecordedRequest& r : relay.requests())
            list.push_back(r.method + " " + r.path);
        return list;
    }
};

} // namespace tillow::test
