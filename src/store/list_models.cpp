/*
 * Answers views' questions about two flat lists, profiles and incoming moments, and takes new
 * content for them. data() reads the kept rows, while show() and replace() are the two ways to
 * change them. show() hands over an id and an equality for each row, from which bringRows() works
 * out the removals, insertions, moves and changes to signal; replace() resets the model. Both go
 * through the base class, which pairs each change of the rows with its signals, so the rows must
 * not be edited elsewhere.
 */
#include "store/list_models.h"

#include "model/basics.h"
#include "store/profile_object.h"

namespace tillow {

// --- profiles ---------------------------------------------------------------------------------

int ProfileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows have no children. count() asks with the default,
    // invalid parent and so gets the full size.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const {
    // checkIndex() also refuses a row past the end or an index of another model, so the lookup
    // below stays in range; a refused index reads as an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[index.row()];
    const Profile& p = row.profile;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return p.name;
    case IdRole:
        return uuidText(p.id);
    case AvatarRole:
        return QVariant::fromValue(p.avatar);
    case CharacterRole:
        return p.avatar.character;
    case StyleRole:
        return int(p.avatar.style);
    case TraitsRole:
        return profile_view::traitMap(p.avatar.traits);
    case CodeRole:
        return p.code;
    case ConnectionsRole:
        return profile_view::idTexts(p.connections);
    case PrivatePreviewRole:
        return p.privatePreview;
    case PausedRole:
        return p.paused;
    case StateRole:
        return p.state;
    case StateUntilRole:
        return p.stateUntil.sinceReference;
    case StateRecipientsRole:
        return profile_view::idTexts(p.stateRecipients);
    case ActiveRole:
        return row.active;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProfileListModel::roleNames() const {
    // This replaces the base class's names, so QML has no `display` role here and reads `name`. A
    // new role needs an entry here as well as a case in data().
    return {
        {IdRole, "id"},
        {NameRole, "name"},
        {AvatarRole, "avatar"},
        {CharacterRole, "character"},
        {StyleRole, "style"},
        {TraitsRole, "traits"},
        {CodeRole, "code"},
        {ConnectionsRole, "connections"},
        {PrivatePreviewRole, "privatePreview"},
        {PausedRole, "paused"},
        {StateRole, "state"},
        {StateUntilRole, "stateUntil"},
        {StateRecipientsRole, "stateRecipients"},
        {ActiveRole, "active"},
    };
}

// An absent `activeRow` equals no position, so no row is marked. With three profiles and
// `activeRow` 1 the flags are false, true, false.
QList<ProfileListModel::Row> ProfileListModel::rowsOf(const QList<Profile>& profiles,
                                                      std::optional<qsizetype> activeRow) {
    QList<Row> rows;
    rows.reserve(profiles.size());
    for (qsizetype i = 0; i < profiles.size(); ++i)
        rows.append(Row{profiles[i], activeRow == i});
    return rows;
}

// The active flag counts as content: when the active profile changes from row 0 to row 2 of an
// otherwise equal list, those two rows announce a change and nothing is removed or moved.
void ProfileListModel::show(const QList<Profile>& profiles, std::optional<qsizetype> activeRow) {
    bringRows(
        rows_, rowsOf(profiles, activeRow), [](const Row& row) { return row.profile.id; },
        [](const Row& a, const Row& b) { return a.active == b.active && a.profile == b.profile; });
}

// Resets the model even when the new rows equal the old ones; countChanged still follows only a
// different size.
void ProfileListModel::replace(const QList<Profile>& profiles, std::optional<qsizetype> activeRow) {
    replaceRows(rows_, rowsOf(profiles, activeRow));
}

QList<Profile> ProfileListModel::profiles() const {
    QList<Profile> list;
    list.reserve(rows_.size());
    for (const Row& row : rows_)
        list.append(row.profile);
    return list;
}

// --- moments ----------------------------------------------------------------------------------

int MomentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MomentListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const IncomingRow& row = rows_[index.row()];
    const Moment& m = row.moment;
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return m.text;
    case IdRole:
        return uuidText(m.id);
    case SenderRole:
        return uuidText(m.sender);
    case RecipientRole:
        return uuidText(m.recipient);
    case GestureRole:
        return rawValue(m.gesture);
    case DateRole:
        return m.date.sinceReference;
    case SenderKnownRole:
        // The sender's name and avatar were copied into the row when it was made, so a sender's
        // new name shows only once fresh rows are handed to show() or replace().
        return row.senderKnown;
    case SenderNameRole:
        return row.senderName;
    case SenderAvatarRole:
        return QVariant::fromValue(row.senderAvatar);
    default:
        return {};
    }
}

QHash<int, QByteArray> MomentListModel::roleNames() const {
    return {
        {IdRole, "id"},
        {SenderRole, "sender"},
        {RecipientRole, "recipient"},
        {GestureRole, "gesture"},
        {TextRole, "text"},
        {DateRole, "date"},
        {SenderKnownRole, "senderKnown"},
        {SenderNameRole, "senderName"},
        {SenderAvatarRole, "senderAvatar"},
    };
}

// Keyed by moment id: going from B, A to C, B, A inserts one row at 0 and leaves the others alone.
void MomentListModel::show(const QList<IncomingRow>& rows) {
    bringRows(
        rows_, rows, [](const IncomingRow& row) { return row.moment.id; },
        [](const IncomingRow& a, const IncomingRow& b) {
            // The sender fields are compared beside the moment, since a renamed sender leaves the
            // moment itself equal while the row must be drawn again.
            return a.moment == b.moment && a.senderKnown == b.senderKnown &&
                   a.senderName == b.senderName && a.senderAvatar == b.senderAvatar;
        });
}

void MomentListModel::replace(const QList<IncomingRow>& rows) {
    replaceRows(rows_, rows);
}

} // namespace tillow
