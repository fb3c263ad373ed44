#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace tillow {

// The first `limit` rows of its source model, so that a long list is made only as far as the
// user scrolls. Rows the source inserts among those shown raise the limit by as many, so that
// what was shown stays shown.
class FirstRows : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit FirstRows(QObject* parent = nullptr);

    int limit() const { return limit_; }
    void setLimit(int limit);
    int count() const { return rowCount(); }
    void setSourceModel(QAbstractItemModel* source) override;

signals:
    void limitChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int limit_ = 0;
};

} // namespace tillow
