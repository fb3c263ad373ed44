#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tillow {

// Declaration order is the order of every gesture list in the program.
enum class Gesture {
    idle,
    wave,
    hug,
    loveyou,
    missyou,
    whatdoing,
    coffee,
    highfive,
    confetti,
    poke,
    blanket,
    goodnight,
};

const std::array<Gesture, 12>& allGestures();
QString rawValue(Gesture gesture);
// Exact, case-sensitive match of the text value.
std::optional<Gesture> gestureFromRawValue(const QString& text);
QString title(Gesture gesture);
QString message(Gesture gesture);
QString symbol(Gesture gesture);

} // namespace tillow
