/*
 * Maps each gesture to its texts through one table indexed by the enum value. The accessors go
 * through texts(), and the reverse lookup scans the gestures and compares raw texts.
 */
#include "model/gesture.h"

namespace tillow {

namespace {

// The raw text is what JSON carries for a gesture, so changing it makes saved moments unreadable;
// the other texts are not written there.
struct GestureTexts {
    const char* raw;
    const char* title;
    const char* message;
    const char* symbol;
};

// Rows must follow the enum's declaration order. With too few rows this still compiles, leaving
// null pointers at the end.
constexpr std::array<GestureTexts, 12> kTexts{{
    {"idle", "Just being", "Happy to be here", "sparkles"},
    {"wave", "Hello", "Hi, you!", "hand.wave"},
    {"hug", "A big hug", "Come here. A hug for you.", "figure.arms.open"},
    {"loveyou", "Hand heart", "I love you", "heart"},
    {"missyou", "Flying kiss", "I miss you", "heart.circle"},
    {"whatdoing", "Curious shrug", "What are you doing?", "questionmark"},
    {"coffee", "Coffee break", "Coffee together?", "cup.and.saucer"},
    {"highfive", "High five", "You did that!", "hand.raised"},
    {"confetti", "Celebrate", "So proud of you!", "party.popper"},
    {"poke", "Little nudge", "Psst. Thinking of you.", "hand.point.up.left"},
    {"blanket", "Comfort", "I'm here for you", "cloud"},
    {"goodnight", "Goodnight", "Sleep well, my person", "moon.stars"},
}};

// There is no bounds check: the argument must be one of the declared enumerators.
const GestureTexts& texts(Gesture g) {
    return kTexts[static_cast<size_t>(g)];
}

} // namespace

const std::array<Gesture, 12>& allGestures() {
    static const std::array<Gesture, 12> all{
        Gesture::idle,     Gesture::wave,      Gesture::hug,     Gesture::loveyou,
        Gesture::missyou,  Gesture::whatdoing, Gesture::coffee,  Gesture::highfive,
        Gesture::confetti, Gesture::poke,      Gesture::blanket, Gesture::goodnight,
    };
    return all;
}

QString rawValue(Gesture g) {
    return QString::fromLatin1(texts(g).raw);
}

std::optional<Gesture> gestureFromRawValue(const QString& text) {
    for (Gesture g : allGestures())
        if (text == QLatin1String(texts(g).raw))
            return g;
    return std::nullopt;
}

// Titles and messages are decoded as UTF-8, raw texts and symbols as Latin-1, so the latter two
// should stay ASCII.
QString title(Gesture g) {
    return QString::fromUtf8(texts(g).title);
}
QString message(Gesture g) {
    return QString::fromUtf8(texts(g).message);
}
QString symbol(Gesture g) {
    return QString::fromLatin1(texts(g).symbol);
}

} // namespace tillow
