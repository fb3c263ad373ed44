#pragma once

#include <QUrl>

#include <functional>
#include <optional>

namespace tillow {

class Delegate;

// How the application is started; the program's own start uses the defaults.
struct ApplicationSetup {
    // The relay's base URL instead of the built-in one.
    std::optional<QUrl> serviceURL;
    // The user's library in local mode, without any relay.
    bool localMode = false;
    // Runs once the delegate has launched.
    std::function<void(Delegate&)> launched;
};

// The command-line modes first; otherwise the desktop application until the user quits. Ends
// the process itself.
[[noreturn]] void runProgram(int argc, char** argv, const ApplicationSetup& setup = {});

} // namespace tillow
