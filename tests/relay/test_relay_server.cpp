// The in-memory test relay as a process: prints its base URL on the first line of standard
// output, then serves until its idle limit, its lifetime, standard input closing or SIGTERM,
// and ends with a line "accounts N" counting the accounts still on it.
//
//   tm_test_relay_server [--revisions] [--hold-ms N] [--idle-seconds N] [--max-seconds N]
//                        [--ignore-stdin]

#include "relay/test_relay.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> ending{false};

void onSignal(int) {
    ending = true;
}

long number(int& i, int argc, char** argv) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "missing value after %s\n", argv[i]);
        std::exit(2);
    }
    return std::strtol(argv[++i], nullptr, 10);
}

} // namespace

int main(int argc, char** argv) {
    tillow::test::TestRelay::Options options;
    options.idleLimit = std::chrono::seconds(120);
    options.lifetime = std::chrono::seconds(600);
    bool watchStdin = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--revisions")
            options.revisions = true;
        else if (arg == "--hold-ms")
            options.longPollHold = std::chrono::milliseconds(number(i, argc, argv));
        else if (arg == "--idle-seconds")
            options.idleLimit = std::chrono::seconds(number(i, argc, argv));
        else if (arg == "--max-seconds")
            options.lifetime = std::chrono::seconds(number(i, argc, argv));
        else if (arg == "--ignore-stdin")
            watchStdin = false;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    tillow::test::TestRelay relay(options);
    std::cout << relay.baseUrl() << std::endl;

    if (watchStdin)
        std::thread([] {
            char buffer[256];
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
            ending = true;
        }).detach();

    while (!ending && relay.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    relay.stop();
    relay.wait();
    // Lets a test that drove the relay check what was left on it.
    std::cout << "accounts " << relay.accountCount() << std::endl;
    return 0;
}
