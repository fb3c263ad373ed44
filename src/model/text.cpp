#include "model/text.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace tillow {

namespace {

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Where each user-perceived character ends, in UTF-16 offsets, in order.
//
// Qt 6.4 pairs regional indicators wrongly after an emoji ("😀🇫🇷" comes out as three): inside
// a run of them, a flag ends after every second one, counted from the run's start, and nowhere
// else. The edges of a run (a prefix before it, a mark after it) stay as Qt finds them.
std::vector<qsizetype> clusterEnds(const QString& text) {
    std::vector<bool> boundary(std::size_t(text.size()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at; (at = finder.toNextBoundary()) > 0;)
        boundary[std::size_t(at)] = true;

    qsizetype run = 0; // regional indicators just before `i`
    for (qsizetype i = 0; i < text.size();) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (isRegionalIndicator(c)) {
            if (run > 0)
                boundary[std::size_t(i)] = run % 2 == 0;
            ++run;
        } else {
            run = 0;
        }
        i += pair ? 2 : 1;
    }

    std::vector<qsizetype> ends;
    for (qsizetype at = 1; at <= text.size(); ++at) {
        if (boundary[std::size_t(at)])
            ends.push_back(at);
    }
    return ends;
}

} // namespace

qsizetype graphemeCount(const QString& text) {
    return qsizetype(clusterEnds(text).size());
}

QString graphemePrefix(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    const std::vector<qsizetype> ends = clusterEnds(text);
    return count >= qsizetype(ends.size()) ? text : text.left(ends[std::size_t(count - 1)]);
}

QString trimmedText(const QString& text) {
    return text.trimmed();
}

} // namespace tillow
