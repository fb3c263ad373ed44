#pragma once

// An in-memory relay service for tests: accounts by bearer token, invitation codes, symmetric
// connections, moments for the recipient, optional revisions with long polls and 304 answers,
// plus switches that delay answers or replace them by scripted ones. Listens on 127.0.0.1 only,
// on a free port, and stops by itself after its idle limit or lifetime.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tillow::test {

struct RecordedRequest {
    std::string method;
    std::string path; // relative to the base, e.g. "v1/sync"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;
};

// Replaces the relay's own answer for the first request that matches.
struct ScriptedReply {
    std::string method; // empty: any
    std::string path;   // relative to the base; empty: any
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0}; // waited before answering (cut short by stop())
};

class TestRelay {
public:
    struct Options {
        bool revisions = false; // X-TM-Revision on v1/sync, long polls and 304
        std::chrono::milliseconds longPollHold{std::chrono::seconds(20)};
        std::chrono::milliseconds idleLimit{0}; // stop after this long without a request; 0: never
        std::chrono::milliseconds lifetime{std::chrono::minutes(10)}; // stop after this long
        std::string basePath = "/functions/v1/relay";
    };

    TestRelay();
    explicit TestRelay(Options options); // listening when it returns; throws on failure
    ~TestRelay();
    TestRelay(const TestRelay&) = delete;
    TestRelay& operator=(const TestRelay&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/functions/v1/relay"
    std::string baseUrl() const;

    void setRevisions(bool on);
    void setDelay(std::chrono::milliseconds delay); // before every answer
    void script(ScriptedReply reply);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    std::size_t accountCount() const;

    void stop();
    bool running() const;
    // Blocks until the relay has stopped (by stop(), its idle limit or its lifetime).
    void wait();

private:
    struct State;
    std::unique_ptr<State> state_;
    int port_ = 0;
};

} // namespace tillow::test
