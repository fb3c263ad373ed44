#pragma once

#include "model/json.h"
#include "relay/internet_client.h"
#include "relay/test_relay.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

namespace tillow::test {

// Tests talk to 127.0.0.1 directly, whatever proxy the environment names.
inline void dropProxies() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

// A TCP socket listening on a free port of 127.0.0.1, for raw servers; `port` receives its port.
inline int listenOnLoopback(int& port, int backlog) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    listen(listener, backlog);
    return listener;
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
