#pragma once

#include <QValidator>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace tillow {

// A text field's validator that keeps the first `limit` user-perceived characters of whatever
// is typed or pasted, and leaves the caret after what was typed (at the end of the kept text
// when that is shorter). Text beyond the limit is cut, never refused, so a keystroke in the
// middle of a full field goes in and the last character makes room for it. An input method's
// pre-edit text is not the field's text yet: it is cut, if need be, once committed.
// Without a limit set, nothing is cut.
class GraphemeLimit : public QValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)

public:
    using QValidator::QValidator;

    int limit() const { return limit_; }
    void setLimit(int limit);

    State validate(QString& input, int& caret) const override;

signals:
    void limitChanged();

private:
    int limit_ = std::numeric_limits<int>::max();
};

} // namespace tillow
