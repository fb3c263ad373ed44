#pragma once

#include "model/records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <optional>

namespace tillow {

// A list model whose rows are brought to a new list by row signals: rows that left are removed,
// rows that came are inserted, rows that moved are moved and rows whose content differs are
// changed, each in place. Rows are told apart by their record id.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    // `key` gives a row's id, `same` tells whether two rows with one id show the same.
    template <typename Row, typename Key, typename Same>
    void bringRows(QList<Row>& rows, const QList<Row>& target, Key key, Same same);
    // The whole list at once: for a list whose meaning changed, such as another owner's.
    template <typename Row> void replaceRows(QList<Row>& rows, const QList<Row>& target);

private:
    // More moves than this and one reset is cheaper for the views than the moves.
    static constexpr int kMovesBeforeReset = 64;
};

// Profiles for QML: the local profiles, or the active profile's people. Roles are named like the
// properties of ProfileObject, and `active` marks the active profile's row.
class ProfileListModel : public RecordListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AvatarRole,
        CharacterRole,
        StyleRole,
        TraitsRole,
        CodeRole,
        ConnectionsRole,
        PrivatePreviewRole,
        PausedRole,
        StateRole,
        StateUntilRole,
        StateRecipientsRole,
        ActiveRole,
    };

    using RecordListModel::RecordListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `activeRow` is the row of the active profile, when it is in the list.
    void show(const QList<Profile>& profiles, std::optional<qsizetype> activeRow = std::nullopt);
    void replace(const QList<Profile>& profiles, std::optional<qsizetype> activeRow = std::nullopt);
    QList<Profile> profiles() const;

private:
    struct Row {
        Profile profile;
        bool active = false;
    };
    static QList<Row> rowsOf(const QList<Profile>& profiles, std::optional<qsizetype> activeRow);
    QList<Row> rows_;
};

// One incoming moment with what the list shows of its sender.
struct IncomingRow {
    Moment moment;
    // The sender is among the active profile's people; name and avatar are theirs.
    bool senderKnown = false;
    QString senderName;
    Avatar senderAvatar;
};

// Incoming moments for QML, newest first.
class MomentListModel : public RecordListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SenderRole,
        RecipientRole,
        GestureRole,
        TextRole,
        DateRole,
        SenderKnownRole,
        SenderNameRole,
        SenderAvatarRole,
    };

    using RecordListModel::RecordListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void show(const QList<IncomingRow>& rows);
    void replace(const QList<IncomingRow>& rows);
    const QList<IncomingRow>& rows() const { return rows_; }

private:
    QList<IncomingRow> rows_;
};

template <typename Row>
void RecordListModel::replaceRows(QList<Row>& rows, const QList<Row>& target) {
    const qsizetype before = rows.size();
    beginResetModel();
    rows = target;
    endResetModel();
    if (rows.size() != before)
        emit countChanged();
}

template <typename Row, typename Key, typename Same>
void RecordListModel::bringRows(QList<Row>& rows, const QList<Row>& target, Key key, Same same) {
    const qsizetype before = rows.size();
    QSet<QUuid> wanted;
    wanted.reserve(target.size());
    for (const Row& row : target)
        wanted.insert(key(row));
    QSet<QUuid> present;
    present.reserve(rows.size());
    for (const Row& row : rows)
        present.insert(key(row));
    // Ids are unique in a sound library; should one repeat, the rows cannot be told apart.
    if (wanted.size() != target.size() || present.size() != rows.size()) {
        replaceRows(rows, target);
        return;
    }

    // Rows that left, in runs from the end.
    for (qsizetype last = rows.size() - 1; last >= 0;) {
        if (wanted.contains(key(rows[last]))) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wanted.contains(key(rows[first - 1])))
            --first;
        beginRemoveRows({}, int(first), int(last));
        for (qsizetype i = first; i <= last; ++i)
            present.remove(key(rows[i]));
        rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // Every row left is wanted; walk the target, inserting runs of new rows and moving rows up.
    int moves = 0;
    for (qsizetype at = 0; at < target.size();) {
        const QUuid id = key(target[at]);
        if (at < rows.size() && key(rows[at]) == id) {
            if (!same(rows[at], target[at])) {
                rows[at] = target[at];
                emit dataChanged(index(int(at)), index(int(at)));
            }
            ++at;
            continue;
        }
        if (!present.contains(id)) {
            qsizetype end = at + 1;
            while (end < target.size() && !present.contains(key(target[end])))
                ++end;
            beginInsertRows({}, int(at), int(end - 1));
            rows = rows.sliced(0, at) + target.sliced(at, end - at) + rows.sliced(at);
            endInsertRows();
            at = end;
            continue;
        }
        if (++moves > kMovesBeforeReset) {
            replaceRows(rows, target);
            return;
        }
        qsizetype from = at + 1;
        while (key(rows[from]) != id)
            ++from;
        beginMoveRows({}, int(from), int(from), {}, int(at));
        rows.move(from, at);
        endMoveRows();
    }
    if (rows.size() != before)
        emit countChanged();
}

} // namespace tillow
