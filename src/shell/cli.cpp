/*
 * Holds the process's argument list and picks a mode from it by testing the options in a fixed
 * order, whatever their order on the command line.
 */
#include "shell/cli.h"

#include <QUrl>

namespace tillow {

QStringList& args() {
    static QStringList stored;
    return stored;
}

std::optional<QString> optionValue(const QStringList& arguments, const QString& option) {
    // The program path is not an option.
    const qsizetype at = arguments.indexOf(option, 1);
    // An option standing last has no value: for two arguments with the option at 1, 1 + 1 >= 2
    // gives none.
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments[at + 1];
}

std::optional<ModeChoice> chooseMode(const QStringList& arguments) {
    using Mode = ModeChoice::Mode;
    if (const auto url = optionValue(arguments, QStringLiteral("--internet-test"))) {
        // An empty or malformed address does not end the search; the later modes are still tried.
        if (!url->isEmpty() && QUrl(*url, QUrl::StrictMode).isValid())
            return ModeChoice{Mode::InternetTest, *url};
    }
    if (const auto folder = optionValue(arguments, QStringLiteral("--web-assets")))
        return ModeChoice{Mode::WebAssets, *folder};
    if (arguments.indexOf(QStringLiteral("--self-test"), 1) >= 0)
        return ModeChoice{Mode::SelfTest, {}};
    if (const auto folder = optionValue(arguments, QStringLiteral("--render")))
        return ModeChoice{Mode::Render, *folder};
    return std::nullopt;
}

} // namespace tillow
