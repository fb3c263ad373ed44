/*
 * Filters by source row number alone: a row passes while its number is below limit_. The limit
 * moves in two ways, by setLimit(), which filters again, and by insertions in the source, which
 * only adjust the number.
 */
#include "studio/first_rows.h"

#include <algorithm>

namespace tillow {

FirstRows::FirstRows(QObject* parent)
    : QSortFilterProxyModel(parent) {
    // count is the proxy's own rowCount(), so it is announced on the proxy's signals, not on the
    // source's.
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(this, changed, this, &FirstRows::countChanged);
    QObject::connect(this, &QAbstractItemModel::modelReset, this, &FirstRows::countChanged);
    QObject::connect(this, &QAbstractItemModel::layoutChanged, this, &FirstRows::countChanged);
}

void FirstRows::setLimit(int limit) {
    // A negative limit counts as 0, which shows no rows.
    limit = std::max(limit, 0);
    if (limit == limit_)
        return;
    limit_ = limit;
    invalidateRowsFilter();
    emit limitChanged();
}

void FirstRows::setSourceModel(QAbstractItemModel* source) {
    // Without this a former source would go on raising the limit.
    if (sourceModel())
        QObject::disconnect(sourceModel(), nullptr, this, nullptr);
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // After the proxy's own handler, which has taken the new rows under the old limit.
    QObject::connect(source, &QAbstractItemModel::rowsInserted, this,
                     [this](const QModelIndex&, int first, int last) {
                         if (first >= limit_)
                             return;
                         // With a limit of 3, two rows inserted at 0 make it 5: old rows 0 to 2
                         // are now 2 to 4, still below it.
                         limit_ += last - first + 1;
                         emit limitChanged();
                     });
}

bool FirstRows::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return sourceRow < limit_;
}

} // namespace tillow
