/*
 * Validates by shortening the text in place, so the result is Acceptable whatever came in.
 */
#include "studio/grapheme_limit.h"

#include "model/text.h"

#include <algorithm>

namespace tillow {

void GraphemeLimit::setLimit(int limit) {
    if (limit == limit_)
        return;
    limit_ = limit;
    emit limitChanged();
    // QValidator's own signal, by which a field learns to check its present text again.
    emit changed();
}

QValidator::State GraphemeLimit::validate(QString& input, int& caret) const {
    const QString kept = graphemePrefix(input, limit_);
    if (kept.size() != input.size()) {
        input = kept;
        caret = std::min(caret, int(kept.size()));
    }
    return Acceptable;
}

} // namespace tillow
