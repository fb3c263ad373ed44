#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tillow {

// The process's command line, program path first; stored once by main.
QStringList& args();

// A command-line mode and the value handed to it.
struct ModeChoice {
    enum class Mode { InternetTest, WebAssets, SelfTest, Render };
    Mode mode;
    QString value; // empty for the self test

    bool operator==(const ModeChoice&) const = default;
};

// The first mode that applies, in the order relay test, web assets, self test, gallery; an
// option's value is the argument after its first occurrence, whatever it looks like. None:
// start the application.
std::optional<ModeChoice> chooseMode(const QStringList& arguments);

// The value after the first occurrence of `option`, if any.
std::optional<QString> optionValue(const QStringList& arguments, const QString& option);

} // namespace tillow
