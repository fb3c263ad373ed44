#pragma once

#include <QString>
#include <QStringView>

#include <span>

namespace tillow {

// The few words by which the program's sentences name the computer it runs on. A macOS build
// names the Mac's own things; elsewhere the words name what is there. Only these words differ:
// each sentence is the same on every platform around them.
enum class PlatformNoun {
    Computer,            // "on this Mac", "on their own Mac", "Mac's keychain"
    Keychain,            // "your Mac's keychain"
    ScreenEdge,          // "peek from the Dock"
    ReduceMotionSetting, // "macOS Reduce Motion is also respected." (begins a sentence)
};

struct PlatformNounForms {
    PlatformNoun noun;
    QStringView mac;
    QStringView elsewhere;
};

// Every noun with both of its forms.
std::span<const PlatformNounForms> platformNounTable();

// The form this build uses.
QString platformNoun(PlatformNoun noun);

} // namespace tillow
