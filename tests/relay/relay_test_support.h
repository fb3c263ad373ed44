#pragma once

#include "model/json.h"
#include "relay/internet_client.h"
#include "relay/test_relay.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tillow::test {

// Tests talk to 127.0.0.1 directly, whatever proxy the environment names.
inline void dropProxies() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

inline QString tokenOf(char c) {
    return QString(64, QLatin1Char(c));
}

inline QUrl urlOf(const TestRelay& relay) {
    return QUrl(QString::fromStdString(relay.baseUrl()));
}

// A fresh in-memory relay with a client of it and two device tokens.
class RelayFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dropProxies(); }

    TestRelay relay;
    InternetClient client{urlOf(relay)};
    const QString tokenA = tokenOf('a');
    const QString tokenB = tokenOf('b');
};

// The user-facing message of the relay failure that `f` throws.
template <typename F> std::string failureOf(F&& f) {
    try {
        f();
    } catch (const InternetFailure& failure) {
        return failure.message().toStdString();
    }
    return "(no failure)";
}

inline Json parsed(const std::string& text) {
    return Json::parse(text);
}

inline std::string snapshotText(const Profile& own, QList<Profile> connections = {},
                                QList<Moment> moments = {}) {
    Json body = Json::object();
    body["profile"] = toJson(own, DateCoding::Relay);
    body["connections"] = Json::array();
    for (const Profile& p : connections)
        body["connections"].push_back(toJson(p, DateCoding::Relay));
    body["moments"] = Json::array();
    for (const Moment& m : moments)
        body["moments"].push_back(toJson(m, DateCoding::Relay));
    return body.dump();
}

} // namespace tillow::test
