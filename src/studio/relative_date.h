#pragma once

#include "model/basics.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tillow {

// How long ago (or how far ahead) `date` lies from `now`, in the largest whole unit:
// "now", "1 second ago", "in 5 minutes", "3 weeks ago", "2 years ago". Months and years are
// calendar months counted in UTC; an instant that is not a finite number gives an empty text.
QString relativeDateText(Date date, Date now);

// The formatter as QML sees it; dates are seconds since 2001 like the store's.
class RelativeDate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString text(double date, double now) const {
        return relativeDateText(Date{date}, Date{now});
    }
};

} // namespace tillow
