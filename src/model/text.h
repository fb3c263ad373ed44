#pragma once

#include <QString>

namespace tillow {

// User-perceived characters (extended grapheme clusters), as the name and text limits count them.
qsizetype graphemeCount(const QString& text);
// The first `count` user-perceived characters; the whole text when it is shorter.
QString graphemePrefix(const QString& text, qsizetype count);
// Without surrounding white space and line breaks.
QString trimmedText(const QString& text);

} // namespace tillow
